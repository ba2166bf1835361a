#pragma once
// `rimtor --test-wheel`: asks the running force loop for the wheel test, waits for its answer and
// says what came of it, for the console.
#include "base/WheelTestRequest.h"

#include <functional>
#include <string>

// Exit code of a wheel test that was refused or stopped (no wheel, or the player drives).
inline constexpr int kExitWheelTestRefused = 3;

struct WheelTestOutcome {
    int exitCode = 1;
    std::string message;  // one line or two, for stderr
};

// `wheelSelected`: the remembered wheel was found and opened. `sleepMs` waits between looks at
// the answer; after `timeoutMs` without an end the test counts as failed (the loop is stuck).
WheelTestOutcome RunWheelTestCommand(WheelTestClient& client, bool wheelSelected,
                                     const std::function<void(int)>& sleepMs, int timeoutMs = 5000);
