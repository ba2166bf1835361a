#pragma once
// The current local wall-clock time formatted with strftime codes, e.g. "%Y-%m-%d_%H-%M-%S".
#include <string>

std::string LocalTimeStamp(const char* format);
