/*
 * Computes the test push as a function of time since its start, so a late or skipped tick doesn't
 * distort the shape. Step samples it on each tick and ends the test; Stop replaces the profile
 * with a fade from the current level.
 */
#include "core/WheelTestPush.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// 0 -> 1 over x in 0..1 with zero slope at both ends.
double Ease(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return 0.5 - 0.5 * std::cos(kPi * x);
}

// One push of length kPushSeconds: eased up, held, eased down.
double Pulse(double t) {
    const double T = WheelTestPush::kPushSeconds;
    const double e = WheelTestPush::kEaseSeconds;
    if (t <= 0.0 || t >= T) return 0.0;
    if (t < e) return Ease(t / e);
    if (t > T - e) return Ease((T - t) / e);
    return 1.0;
}

}  // namespace

double WheelTestProfile(double t, double strength) {
    const double T = WheelTestPush::kPushSeconds;
    // Written as a negation so that a NaN time also gives 0.
    if (!(t > 0.0) || t >= 2.0 * T) return 0.0;
    return t < T ? strength * Pulse(t) : -strength * Pulse(t - T);
}

void WheelTestPush::Start(int64_t nowNs, double strength) {
    m_active = true;
    m_stopping = false;
    m_startNs = nowNs;
    m_strength = std::isfinite(strength) ? strength : 0.0;
}

void WheelTestPush::Stop(int64_t nowNs) {
    if (!m_active || m_stopping) return;
    // Must be read before m_stopping is set, because At then switches to the fade, which itself
    // starts from m_stopFrom.
    m_stopFrom = At(nowNs);
    m_stopping = true;
    m_stopNs = nowNs;
}

double WheelTestPush::At(int64_t nowNs) const {
    if (m_stopping) {
        const double s = static_cast<double>(nowNs - m_stopNs) * 1e-9;
        return m_stopFrom * (1.0 - Ease(s / kStopSeconds));
    }
    return WheelTestProfile(static_cast<double>(nowNs - m_startNs) * 1e-9, m_strength);
}

double WheelTestPush::Step(int64_t nowNs) {
    if (!m_active) return 0.0;
    const double push = At(nowNs);
    const double since = static_cast<double>(nowNs - (m_stopping ? m_stopNs : m_startNs)) * 1e-9;
    // A full push ends 1.02 s after Start, a stopped one 0.12 s after Stop.
    if (since >= (m_stopping ? kStopSeconds : 2.0 * kPushSeconds) + kSettleSeconds) m_active = false;
    return push;
}
