/*
 * Computes the end-stop torque from the raw steering position and the steering velocity. The
 * output is zeroed first, so an early return or a wheel within lock leaves no old force in the
 * context. Two flags carried between calls keep the log to one line per change of state.
 */
#include "ffb/SoftLock.h"

#include <algorithm>
#include <cmath>

#include "game/SharedMemoryLayout.h"
#include "logging/LogSink.h"

namespace {
constexpr double kInfluenceReportNm = 5.0;
constexpr double kInfluenceRearmNm = 4.0;  // hysteresis against the report threshold
}  // namespace

void SoftLock::Apply(const FfbSettings& s, const VehicleTelemetry& t, double steeringVelocity, EffectContext& ctx) {
    ctx.soft_lock = 0.0;
    const double steer = t.mSteeringRaw;
    if (!s.soft_lock_enabled || !std::isfinite(steer)) return;

    if (std::fabs(steer) > 1.0) {
        if (!m_engaged) {
            LogTo(m_log, false, "[Safety] Soft Lock Engaged: Steering %.1f%%", steer * 100.0);
            m_engaged = true;
        }
        const double w = s.wheelbase_max_nm;
        // The floor of 1 keeps the divisor below from reaching zero; at that floor the full spring
        // needs 5 percent of travel beyond lock.
        const double stiffness = std::max(static_cast<double>(s.soft_lock_stiffness), 1.0);
        const double sign = steer > 0.0 ? 1.0 : -1.0;
        // Stiffness 20 reaches the full spring a quarter of a percent beyond lock.
        const double spring = std::min((std::fabs(steer) - 1.0) / (5.0 / (stiffness * 100.0)), 1.0) * 2.0 * w * sign;
        // Damping is capped at half the wheelbase torque while the spring reaches twice that, so a
        // fast wheel cannot cancel a fully loaded spring.
        const double damping = std::clamp(s.soft_lock_damping * steeringVelocity * w * 0.1, -0.5 * w, 0.5 * w);
        ctx.soft_lock = -(spring + damping);

        const double magnitude = std::fabs(ctx.soft_lock);
        if (magnitude > kInfluenceReportNm && !m_influenceReported) {
            LogTo(m_log, false, "[Safety] Soft Lock Significant Influence: %.1f Nm", ctx.soft_lock);
            m_influenceReported = true;
        } else if (magnitude < kInfluenceRearmNm) {
            m_influenceReported = false;
        }
    } else {
        if (m_engaged) {
            LogTo(m_log, false, "[Safety] Soft Lock Disengaged");
            m_engaged = false;
        }
        m_influenceReported = false;
    }
}
