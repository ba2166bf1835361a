#pragma once
// The device row's "Test wheel" button and, under the rows, what came of the last test.
#include "base/WheelTestRequest.h"

class DirectInputFFB;

// The button, on the line of the item before it when it fits. Refused at once without a wheel.
void WheelTestButton(WheelTestClient& client, const DirectInputFFB& wheel);
// Running, the result, or why it was refused; nothing before the first test.
void WheelTestResultLine(const WheelTestClient& client);
