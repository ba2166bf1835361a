// The Windows clock body: the force loop's absolute-deadline sleep and the steady clock under it.
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(ClockWin32, SleepsNeverEndBeforeTheirDeadline) {
    rclock::RaiseTimerResolution();
    for (int64_t aheadNs : {-1000000LL, 0LL, 50000LL, 300000LL, 1000000LL, 2500000LL, 16000000LL}) {
        const int64_t deadline = rclock::SteadyNowNs() + aheadNs;
        rclock::SleepUntilNs(deadline);
        EXPECT_GE(rclock::SteadyNowNs(), deadline) << aheadNs;
    }
}

TEST(ClockWin32, TheSteadyClockRunsInNanosecondsWithTheSystemTick) {
    // A unit slip (ticks for ns, a wrong frequency) would be off by orders of magnitude on every
    // try. Under Wine the system tick is refreshed by the Wine server, which a busy machine can
    // hold back for a moment: one good try of three is enough.
    double ratio = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int64_t ns0 = rclock::SteadyNowNs();
        const ULONGLONG ms0 = GetTickCount64();
        Sleep(200);
        const int64_t ns1 = rclock::SteadyNowNs();
        const ULONGLONG ms1 = GetTickCount64();
        ratio = static_cast<double>(ns1 - ns0) / 1e6 / static_cast<double>(ms1 > ms0 ? ms1 - ms0 : 1);
        if (ratio > 0.8 && ratio < 1.25) break;
    }
    EXPECT_GT(ratio, 0.8);
    EXPECT_LT(ratio, 1.25);
    EXPECT_EQ(rclock::LocalTimeText("%Y").size(), 4u);
}

}  // namespace
