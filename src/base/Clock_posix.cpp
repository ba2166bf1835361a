#include "base/Clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace rclock {

int64_t SteadyNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

uint32_t TickCountMs() { return static_cast<uint32_t>(SteadyNowNs() / 1000000LL); }

void SleepUntilNs(int64_t deadlineNs) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000LL);
    ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000LL);
    // Absolute sleeps need no re-computation after a signal interrupts them.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void RaiseTimerResolution() {
    // The kernel's default 50 us timer slack would be added to every 1 ms sleep; threads created
    // afterwards (the force loop) inherit the tighter value.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::string LocalTimeText(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tmLocal{};
    localtime_r(&now, &tmLocal);
    char buf[64];
    size_t n = std::strftime(buf, sizeof(buf), format, &tmLocal);
    return std::string(buf, n);
}

}  // namespace rclock
