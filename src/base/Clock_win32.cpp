#include "base/Clock.h"

#include <windows.h>
#include <mmsystem.h>

#include <ctime>

namespace rclock {

namespace {

int64_t CounterFrequency() {
    static const int64_t freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    return freq;
}

// One waitable timer per sleeping thread, made once: the force loop must not create kernel
// objects on every tick. The high-resolution kind is used where the system offers it.
HANDLE ThreadTimer() {
    thread_local HANDLE timer = [] {
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
        constexpr DWORD kHighResolution = 0x00000002;
#else
        constexpr DWORD kHighResolution = CREATE_WAITABLE_TIMER_HIGH_RESOLUTION;
#endif
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
        if (!t) t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        return t;
    }();
    return timer;
}

}  // namespace

int64_t SteadyNowNs() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const int64_t freq = CounterFrequency();
    const int64_t ticks = static_cast<int64_t>(c.QuadPart);
    // Split to keep ticks * 1e9 from overflowing after a few days of uptime.
    return (ticks / freq) * 1000000000LL + (ticks % freq) * 1000000000LL / freq;
}

uint32_t TickCountMs() { return static_cast<uint32_t>(GetTickCount()); }

void SleepUntilNs(int64_t deadlineNs) {
    HANDLE timer = ThreadTimer();
    // A timer may fire a little before the counter reaches the deadline: wait again for the rest.
    for (;;) {
        const int64_t left = deadlineNs - SteadyNowNs();
        if (left <= 0) return;
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);  // negative: relative, in 100 ns units, rounded up
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
        } else {
            Sleep(static_cast<DWORD>((left + 999999) / 1000000));
        }
    }
}

void RaiseTimerResolution() {
    // Sleeps and waits then wake within about 1 ms instead of the default 15.6 ms.
    timeBeginPeriod(1);
}

std::string LocalTimeText(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tmLocal{};
    localtime_s(&tmLocal, &now);
    char buf[64];
    size_t n = std::strftime(buf, sizeof(buf), format, &tmLocal);
    return std::string(buf, n);
}

}  // namespace rclock
