#include "core/LowDelayUpsampler.h"

namespace {
constexpr double kSamplePeriodMs = 2.5;
}

LowDelayPhase DesignLowDelayPhase(int phase, double delayMs) {
    const double fromNewestMs = 0.25 + 0.5 * phase - delayMs;
    const double newest = 1.0 + fromNewestMs / kSamplePeriodMs;
    return {newest, 1.0 - newest};
}

LowDelayUpsampler::LowDelayUpsampler() {
    for (int q = 0; q < kLowDelayPhases; ++q) m_table[q] = DesignLowDelayPhase(q, kLowDelayMs);
}

double LowDelayUpsampler::Step(double x, bool producedThisTick) {
    ++m_ticksSinceSample;
    if (producedThisTick) {
        m_previous = m_newest;
        m_newest = x;
        // After a 3-tick gap the frame waited longer for its tick than after a 2-tick one.
        m_phase = m_ticksSinceSample >= 3 ? 1 : 0;
        m_ticksSinceSample = 0;
    } else if (m_phase + 2 < kLowDelayPhases) {
        m_phase += 2;
    } else {
        m_phase = kLowDelayPhases - 1;  // a late frame: hold the newest sample
    }
    const LowDelayPhase& c = m_table[m_phase];
    return c.newest * m_newest + c.previous * m_previous;
}

void LowDelayUpsampler::Fill(double x) { m_newest = m_previous = x; }
