#include "ffb/BaseTorqueFilter.h"

#include "ffb/PlausibleRange.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double BaseTorqueFilter::Filter(double x, const BaseTorqueFilterInput& in, const BaseTorqueFilterParams& p) {
    const double dt = in.dt;
    // A corrupt sample would ring in the notches for minutes; hold the last smoothed value.
    if (!PlausibleTorque(x)) return m_shaftSmoothing;

    // 1. Smoothing; slow cars get at least a speed-dependent time constant so parking-speed
    //    oscillation of the column torque is not felt.
    double a = p.steering_shaft_smoothing;
    const double lowSpeed = std::max(3.0, p.speed_gate_upper);
    if (in.speed < lowSpeed) {
        const double slow = (lowSpeed - in.speed) / lowSpeed * 0.1;
        if (slow > a) a = slow;
    }
    if (a > 0.0001) {
        const double alpha = std::clamp(dt / (dt + a), 0.001, 1.0);
        x = m_shaftSmoothing + alpha * (x - m_shaftSmoothing);
        if (!std::isfinite(x)) x = 0.0;  // only reachable from an overflowing state
    }
    m_shaftSmoothing = x;

    // 2. Frequency estimate from zero crossings of the deviation about a slow mean, with a
    //    hysteresis of 0.05 Nm so noise does not count.
    m_freqMean += dt / (dt + 0.1) * (x - m_freqMean);
    if (!std::isfinite(m_freqMean)) m_freqMean = x;
    const double e = x - m_freqMean;
    if ((m_freqPrevDeviation < -0.05 && e > 0.05) || (m_freqPrevDeviation > 0.05 && e < -0.05)) {
        const double d = in.elapsed_time - m_lastCrossingTime;
        if (d > 0.005 && d < 1.0) m_torqueFrequency = 0.9 * m_torqueFrequency + 0.1 * (1.0 / (2.0 * d));
        m_lastCrossingTime = in.elapsed_time;
    }
    m_freqPrevDeviation = std::isfinite(e) ? e : 0.0;

    // 3. Wheel rotation frequency from the road speed and the tyre radius.
    double r = in.wheel_radius_cm / 100.0;
    if (r < 0.1) r = 0.33;
    m_wheelFrequency = in.speed / (2.0 * std::numbers::pi * r);

    // 4. Flat-spot suppression: a notch that follows the wheel, mixed in by strength.
    if (p.flatspot_suppression && m_wheelFrequency > 1.0) {
        DesignNotch(m_flatspotNotch, m_wheelFrequency, 1.0 / dt, p.notch_q);
        const double y = m_flatspotNotch.Process(x);
        x = x * (1.0 - p.flatspot_strength) + p.flatspot_strength * y;
    } else {
        m_flatspotNotch.ClearHistory();
    }

    // 5. Static notch; Q from centre frequency over bandwidth.
    if (p.static_notch_enabled) {
        DesignNotch(m_staticNotch, p.static_notch_freq, 1.0 / dt,
                    p.static_notch_freq / std::max(0.1, p.static_notch_width));
        return m_staticNotch.Process(x);
    }
    m_staticNotch.ClearHistory();
    return x;
}
