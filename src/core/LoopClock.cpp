/*
 * Passes both calls straight to rclock and holds no state.
 */
#include "core/LoopClock.h"

#include "base/Clock.h"

int64_t SystemLoopClock::NowNs() { return rclock::SteadyNowNs(); }

void SystemLoopClock::SleepUntilNs(int64_t deadlineNs) { rclock::SleepUntilNs(deadlineNs); }
