#include "base/WakeSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

// The futex word is the posted flag itself: the kernel sleeps only while it still reads 0.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word");

WakeSignal::WakeSignal() = default;
WakeSignal::~WakeSignal() = default;

void WakeSignal::SleepWhileUnposted() {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_posted), FUTEX_WAIT_PRIVATE, 0u, nullptr, nullptr, 0);
}

void WakeSignal::WakeSleeper() {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_posted), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
