/*
 * Derives a smoothed steering velocity from successive steering angles and opposes it with a
 * torque that grows with speed. Apply compares against the previous call's angle, so Seed has to
 * come before the first Apply.
 */
#include "ffb/GyroDamping.h"

#include <algorithm>

#include "game/SharedMemoryLayout.h"

namespace {
constexpr double kDegToRad = 0.017453292;
constexpr double kDefaultRangeRad = 9.4247;  // 540 degrees
}  // namespace

double ResolveSteeringRangeRad(float gameRangeRad, bool restFallbackEnabled, double restLockDeg) {
    double range = gameRangeRad;
    // The negated comparison also catches NaN.
    if (!(range > 0.0) && restFallbackEnabled && restLockDeg > 0.0) range = restLockDeg * kDegToRad;
    if (!(range > 0.0)) range = kDefaultRangeRad;
    return range;
}

double GyroDamping::Apply(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                          EffectContext& ctx) {
    const double range = ResolveSteeringRangeRad(t.mPhysicalSteeringWheelRange, s.rest_api_fallback_enabled,
                                                 in.rest_steer_lock_deg);
    const double angle = range * 0.5 * t.mSteeringRaw;
    const double dt = ctx.dt;
    if (dt > 0.0) {
        const double tau = std::max(static_cast<double>(s.gyro_smoothing_factor), 0.0001);
        // First-order low-pass: a tau of 0.0075 s and a dt of 0.0025 s move the velocity a quarter
        // of the way to the new rate.
        m_steeringVelocity += dt / (tau + dt) * ((angle - m_prevSteeringAngle) / dt - m_steeringVelocity);
    }
    m_prevSteeringAngle = angle;
    const double speedFactor = ctx.speed / 10.0;
    ctx.gyro_damping = s.gyro_gain * (-m_steeringVelocity) * speedFactor;
    return speedFactor;
}

void GyroDamping::Seed(double steeringAngleRad) {
    m_prevSteeringAngle = steeringAngleRad;
    m_steeringVelocity = 0.0;
}
