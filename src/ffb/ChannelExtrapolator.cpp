#include "ffb/ChannelExtrapolator.h"

#include "ffb/PlausibleRange.h"

#include <algorithm>
#include <cmath>

double Extrapolate(ChannelExtrapolator& ex, double value, double dt, bool newFrame) {
    if (!ex.primed) {
        ex.last_raw = ex.current = value;
        ex.primed = true;
        return value;
    }
    if (newFrame) {
        ex.slope = (value - ex.last_raw) / ex.frame_period;
        // A jump between two absurd values can overflow; no slope is better than an infinite one.
        if (!std::isfinite(ex.slope)) ex.slope = 0.0;
        ex.last_raw = ex.current = value;
        ex.time_since_frame = 0.0;
        return value;
    }
    ex.time_since_frame += dt;
    if (ex.time_since_frame < 1.5 * ex.frame_period) {
        double next = ex.current + ex.slope * dt;
        if (std::isfinite(next)) ex.current = next;
    }
    return ex.current;
}

double PredictShaftTorque(ShaftTorquePredictor& p, double value, double dt, bool newFrame,
                          const ShaftPredictorGains& gains) {
    using P = ShaftTorquePredictor;
    if (!p.primed) {
        if (!PlausibleTorque(value)) return 0.0;
        p.x = value;
        p.v = 0.0;
        p.t = 0.0;
        p.primed = true;
        return value;
    }
    // A corrupt measurement is not tracked: an alpha-beta filter would carry it for seconds.
    // The prediction runs on as between frames.
    // The prediction runs on for at most 1.5 frame periods and is then held, like the other
    // channels: a game that stops sending must not make the wheel pull ever harder.
    if (!newFrame || !PlausibleTorque(value)) {
        p.t += dt;
        const double out = p.x + p.v * std::min(p.t, 1.5 * P::kFramePeriod);
        return std::isfinite(out) ? out : p.x;
    }
    const double predicted = p.x + p.v * P::kFramePeriod;
    const double xNew = (1.0 - gains.alpha) * predicted + gains.alpha * value;
    const double vNew = gains.beta * (xNew - p.x) / P::kFramePeriod + (1.0 - gains.beta) * p.v;
    if (!std::isfinite(xNew) || !std::isfinite(vNew)) {
        // Overflowed on an absurd sample: start again from the measurement.
        p.x = value;
        p.v = 0.0;
    } else {
        p.x = xNew;
        p.v = vNew;
    }
    p.t = 0.0;
    return p.x;
}

void DerivedAcceleration::UpdateDerived(const double v[3], double gameDeltaTime, bool newFrame) {
    if (!newFrame) return;
    if (!m_velocityPrimed) {
        for (int i = 0; i < 3; ++i) m_prevVelocity[i] = v[i];
        m_velocityPrimed = true;
    }
    const double h = gameDeltaTime > 1e-6 ? gameDeltaTime : 0.01;
    m_derivedAccelY = (v[1] - m_prevVelocity[1]) / h;
    m_derivedAccelZ = (v[2] - m_prevVelocity[2]) / h;
    if (!std::isfinite(m_derivedAccelY)) m_derivedAccelY = 0.0;
    if (!std::isfinite(m_derivedAccelZ)) m_derivedAccelZ = 0.0;
    for (int i = 0; i < 3; ++i) m_prevVelocity[i] = v[i];
}
