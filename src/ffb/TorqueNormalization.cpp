/*
 * Learns a reference torque from a stream of samples and keeps its smoothed reciprocal as the
 * multiplier. Samples that are unfit for learning still move the multiplier, but towards the
 * reference already held.
 */
#include "ffb/TorqueNormalization.h"

#include "ffb/PlausibleRange.h"

#include <algorithm>
#include <cmath>

void TorqueNormalization::UpdateReference(double t, double g, double dt, const TorqueNormalizationParams& p) {
    if (!PlausibleTorque(t) || !std::isfinite(dt)) return;  // neither a reference nor a rate can be learned from it
    const double absT = std::fabs(t);
    m_smoothedAbsTorque += dt / (dt + 1.0) * (absT - m_smoothedAbsTorque);
    if (!std::isfinite(m_smoothedAbsTorque)) m_smoothedAbsTorque = 0.0;

    const double rate = std::fabs(t - m_prevTorque) / (dt + 1e-9);
    m_prevTorque = t;
    const bool spike = absT > 3.0 * m_smoothedAbsTorque && absT > 15.0;

    double reference;
    // The negated comparison also rejects a NaN rate. With steps of 0.0025 s, a change of about
    // 2.5 Nm reaches the rate limit.
    if (std::fabs(g) >= 8.0 || !(rate < 1000.0) || spike || p.torque_source != 0) {
        if (p.torque_source == 1)
            reference = p.wheelbase_max_nm;
        else
            reference = p.dynamic_normalization_enabled ? m_sessionPeak : p.target_rim_nm;
    } else if (p.dynamic_normalization_enabled) {
        if (absT > m_sessionPeak)
            m_sessionPeak = absT;
        else
            m_sessionPeak *= 1.0 - 0.005 * dt;
        m_sessionPeak = std::clamp(m_sessionPeak, 1.0, 100.0);
        reference = m_sessionPeak;
    } else {
        reference = p.target_rim_nm;
    }

    // Smooths the multiplier over 0.25 s so a new reference causes no force jump; a reference of
    // 20 Nm leads to 0.05.
    m_structuralMult += dt / (dt + 0.25) * (1.0 / (reference + 1e-9) - m_structuralMult);
}

void TorqueNormalization::ResetTorque(double targetRimNm) {
    m_sessionPeak = std::max(targetRimNm, 1.0);
    m_structuralMult = 1.0 / (m_sessionPeak + 1e-9);
    // Starting at the peak keeps the first strong torques from counting as spikes, as they would
    // against an average of zero.
    m_smoothedAbsTorque = m_sessionPeak;
    m_prevTorque = 0.0;
}
