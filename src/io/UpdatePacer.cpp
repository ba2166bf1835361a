#include "io/UpdatePacer.h"

namespace {
constexpr int64_t kOneSend = 1000;
}

void UpdatePacer::SetRate(int perSecond) { m_rate = perSecond < 1 ? 1 : perSecond > 1000 ? 1000 : perSecond; }

void UpdatePacer::Restart() {
    m_budget = kOneSend;
    m_started = false;
}

bool UpdatePacer::Offer(int32_t value, int32_t sent, uint32_t nowMs) {
    if (m_started) {
        // Unsigned difference: the tick counter wraps.
        const uint32_t elapsed = nowMs - m_lastMs;
        m_budget += static_cast<int64_t>(elapsed > 1000 ? 1000 : elapsed) * m_rate;
    }
    m_started = true;
    m_lastMs = nowMs;
    const bool changed = value != sent;
    // Idle, the budget tops out at one send; while a value waits it keeps the fraction of a send
    // the last millisecond brought, so that 300/s stays 300/s on a millisecond clock.
    const int64_t cap = changed ? kOneSend + m_rate : kOneSend;
    if (m_budget > cap) m_budget = cap;
    if (!changed) return false;
    if (m_rate >= 1000) return true;
    if (m_budget < kOneSend) return false;
    m_budget -= kOneSend;
    return true;
}
