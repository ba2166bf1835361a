#pragma once
// Event counters that turn into rates once a second (the health table of the graphs window).
#include <atomic>
#include <cmath>
#include <cstdint>

class RateCounter {
public:
    void Start(int64_t nowNs) { m_windowStartNs = nowNs; }

    void Tick(int64_t nowNs) {
        m_count.fetch_add(1, std::memory_order_relaxed);
        int64_t elapsedNs = nowNs - m_windowStartNs;
        if (elapsedNs >= 1000000000LL) {
            uint32_t count = m_count.exchange(0, std::memory_order_relaxed);
            int64_t elapsedMs = elapsedNs / 1000000LL;
            m_rate.store(static_cast<int32_t>(count * 1000.0 / static_cast<double>(elapsedMs) * 100.0),
                         std::memory_order_relaxed);
            m_windowStartNs = nowNs;
        }
    }

    // Last computed rate in Hz; it stays when events stop.
    double RateHz() const { return m_rate.load(std::memory_order_relaxed) / 100.0; }

private:
    std::atomic<uint32_t> m_count{0};
    int64_t m_windowStartNs = 0;
    std::atomic<int32_t> m_rate{0};  // hundredths of a hertz
};

// Counts the changes of one telemetry channel; a NaN always counts as a change.
template <typename T>
class ChannelMonitor {
public:
    explicit ChannelMonitor(T initial) : m_last(initial) {}

    void Start(int64_t nowNs) { m_counter.Start(nowNs); }

    void Observe(T value, int64_t nowNs) {
        if (std::isnan(value) || value != m_last) {
            m_counter.Tick(nowNs);
        }
        m_last = value;
    }

    double RateHz() const { return m_counter.RateHz(); }

private:
    RateCounter m_counter;
    T m_last;
};
