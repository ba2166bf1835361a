#pragma once
// Wakes one sleeping thread from another without the waker ever blocking: a real-time thread
// posts (an atomic exchange, and a system call only when the sleeper is actually asleep), the
// other thread sleeps in Wait until a post arrives. Posts before a Wait are not lost; several
// posts before a Wait wake it once.
#include <atomic>
#include <cstdint>

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread; never waits, never allocates.
    void Post();
    // One thread at a time: returns at once when a post is pending, else sleeps until one comes.
    void Wait();

private:
    std::atomic<uint32_t> m_posted{0};
    std::atomic<uint32_t> m_sleeping{0};
    void* m_handle = nullptr;  // the platform's object where it needs one (Windows: an event)

    void SleepWhileUnposted();  // platform body
    void WakeSleeper();         // platform body
};

inline void WakeSignal::Post() {
    // Both sides use sequentially consistent operations: either the sleeper sees the post before
    // it sleeps, or the poster sees the sleeper and wakes it.
    if (m_posted.exchange(1) == 0 && m_sleeping.load() != 0) WakeSleeper();
}

inline void WakeSignal::Wait() {
    m_sleeping.store(1);
    while (m_posted.exchange(0) == 0) SleepWhileUnposted();
    m_sleeping.store(0);
}
