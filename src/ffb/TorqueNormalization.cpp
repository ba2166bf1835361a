#include "ffb/TorqueNormalization.h"

#include <algorithm>
#include <cmath>

void TorqueNormalization::Update(double t, double g, double dt, const TorqueNormalizationParams& p) {
    const double absT = std::fabs(t);
    smoothed_abs_torque += dt / (dt + 1.0) * (absT - smoothed_abs_torque);
    if (!std::isfinite(smoothed_abs_torque)) smoothed_abs_torque = 0.0;

    const double rate = std::fabs(t - previous_torque) / (dt + 1e-9);
    previous_torque = t;
    const bool spike = absT > 3.0 * smoothed_abs_torque && absT > 15.0;

    double reference;
    if (std::fabs(g) >= 8.0 || !(rate < 1000.0) || spike || p.torque_source != 0) {
        if (p.torque_source == 1)
            reference = p.wheelbase_max_nm;
        else
            reference = p.dynamic_normalization_enabled ? session_peak : p.target_rim_nm;
    } else if (p.dynamic_normalization_enabled) {
        if (absT > session_peak)
            session_peak = absT;
        else
            session_peak *= 1.0 - 0.005 * dt;
        session_peak = std::clamp(session_peak, 1.0, 100.0);
        reference = session_peak;
    } else {
        reference = p.target_rim_nm;
    }

    structural_multiplier += dt / (dt + 0.25) * (1.0 / (reference + 1e-9) - structural_multiplier);
}

void TorqueNormalization::Reset(double targetRimNm) {
    session_peak = std::max(targetRimNm, 1.0);
    structural_multiplier = 1.0 / (session_peak + 1e-9);
    smoothed_abs_torque = session_peak;
    previous_torque = 0.0;
}
