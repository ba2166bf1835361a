#pragma once
// Clocks and sleeps of the platform: steady time, the 32-bit millisecond tick, absolute-deadline
// sleep and the system timer period.
#include <cstdint>
#include <string>

namespace rclock {

// Steady monotonic time in nanoseconds.
int64_t SteadyNowNs();

// Millisecond tick counter that wraps at 2^32 (the wheel output's throttles use it).
uint32_t TickCountMs();

// Sleeps until the steady-clock time deadlineNs (absolute); returns at once if it has passed.
void SleepUntilNs(int64_t deadlineNs);

// Raises the system timer resolution to 1 ms where the platform needs it.
void RaiseTimerResolution();

// Local wall-clock time formatted with strftime.
std::string LocalTimeText(const char* format);

}  // namespace rclock
