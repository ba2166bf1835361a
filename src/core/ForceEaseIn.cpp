#include "core/ForceEaseIn.h"

#include <cmath>

void ForceEaseIn::Start(double from) {
    m_from = std::isfinite(from) ? from : 0.0;
    m_elapsed = 0.0;
    m_active = true;
}

double ForceEaseIn::Step(double x, double dt) {
    if (!m_active) return x;
    m_elapsed += dt;
    // The last step lands on the live force itself (the sum of the steps may fall short by a
    // rounding error).
    if (m_elapsed >= kDurationS - 1e-9) {
        m_active = false;
        return x;
    }
    const double u = m_elapsed / kDurationS;
    // Smoothstep: no kink where the fade starts or where it ends.
    const double w = (3.0 - 2.0 * u) * u * u;
    return m_from + (x - m_from) * w;
}
