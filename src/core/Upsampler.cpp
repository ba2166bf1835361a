/*
 * Turns the physics samples into one output per tick by weighting a three-value history with the
 * table row of the current phase.
 */
#include "core/Upsampler.h"

namespace {

struct Coefficients {
    double newest, middle, oldest;
};

// Rows sum to 1, so a constant input passes unchanged.
constexpr Coefficients kTable[5] = {
    {-0.01855, 0.67102, 0.34753}, {-0.02009, 0.91514, 0.10495}, {0.0, 1.0, 0.0},
    {0.10495, 0.91514, -0.02009}, {0.34753, 0.67102, -0.01855},
};

}  // namespace

double Upsampler::Step(double x, bool producedThisTick) {
    if (producedThisTick) m_pending = x;
    if (m_shiftPending) {
        m_oldest = m_middle;
        m_middle = m_newest;
        m_newest = m_pending;
        m_shiftPending = false;
    }
    const Coefficients& c = kTable[m_phase];
    double out = c.newest * m_newest + c.middle * m_middle + c.oldest * m_oldest;
    // Phases run 0, 2, 4, 1, 3 and repeat. The wraps after 4 and 3 each request a shift, applied
    // at the next call.
    m_phase += 2;
    if (m_phase >= 5) {
        m_phase -= 5;
        m_shiftPending = true;
    }
    return out;
}

void Upsampler::Fill(double x) { m_pending = m_oldest = m_middle = m_newest = x; }
