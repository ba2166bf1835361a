#pragma once
// The 32-bit millisecond tick counter the wheel output's report and recovery throttles run on.
// It wraps after about 49.7 days; callers compare unsigned differences.
#include <atomic>
#include <cstdint>

class ITickClock {
public:
    virtual ~ITickClock() = default;
    virtual uint32_t NowMs() = 0;
};

// Milliseconds of the monotonic clock, truncated to 32 bits.
class SteadyTickClock final : public ITickClock {
public:
    uint32_t NowMs() override;
};

// A clock the caller moves by hand (tests, tools).
class ManualTickClock final : public ITickClock {
public:
    explicit ManualTickClock(uint32_t startMs = 0) : m_now(startMs) {}
    uint32_t NowMs() override { return m_now.load(std::memory_order_relaxed); }
    void Set(uint32_t ms) { m_now.store(ms, std::memory_order_relaxed); }
    void Advance(uint32_t ms) { m_now.fetch_add(ms, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_now;
};
