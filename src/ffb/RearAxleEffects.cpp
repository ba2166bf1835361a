/*
 * Turns lateral acceleration, wheel loads, slip and yaw rate into the rear-axle force components,
 * and steering movement into gyro damping. Apply runs in a fixed order: seat of pants writes the
 * base force, the oversteer boost scales it, aligning torque and yaw kicks follow, and the speed
 * gate comes last. Results travel in the effect context, while filters, timers and previous
 * samples live in the object and carry over between calls. ApplyGyro is a separate step with its
 * own state. The derivatives compare with the previous call, so samples must arrive in time order.
 */
#include "ffb/RearAxleEffects.h"

#include <algorithm>
#include <cmath>

#include "ffb/Gravity.h"
#include "game/SharedMemoryLayout.h"

namespace {

constexpr double kMaxLateralAccel = 49.05;  // 5 G
constexpr double kMaxRearLateralForce = 6000.0;
constexpr double kKerbHoldTime = 0.1;        // s of rejection after a kerb strike
constexpr double kKerbDeflectionRate = 0.8;  // m/s of rear tyre deflection that counts as a kerb
constexpr double kYawKickMinSpeed = 5.0;     // m/s; no kicks while manoeuvring
constexpr double kKickAttack = 0.002;        // s
constexpr double kKickRelease = 0.05;        // s

// One step of a first-order filter: k = 0 keeps the state, k = 1 jumps to the target. Callers
// derive k from dt and a time constant.
double Towards(double state, double target, double k) { return state + k * (target - state); }

double Sign(double x) { return x >= 0.0 ? 1.0 : -1.0; }

// A kick level rises fast and falls slowly, so a short event is felt and fades out.
void FollowLevel(double& level, double target, double dt) {
    // At a dt of 0.0025 s the attack closes about 56% of the gap in one call, the release about
    // 5%.
    const double tau = target > level ? kKickAttack : kKickRelease;
    level = Towards(level, target, dt / (dt + tau));
}

// The shared shape of the unloaded and power kicks: the derived yaw acceleration, sharpened by the
// yaw jerk while both point the same way, beyond a threshold, on a gamma curve.
double ShapedKick(double yawAccel, double yawJerk, double punch, double threshold, double gamma, double gain,
                  double level) {
    double p = yawAccel;
    // The jerk term is added only when it has the acceleration's sign, so it can strengthen a kick
    // but not weaken or reverse it. Its limit of 10 keeps a jerk spike from dominating.
    if (p * yawJerk > 0.0) p += std::clamp(punch * yawJerk, -10.0, 10.0);
    // The negated comparison also sends a NaN to 0, before it reaches the power curve.
    if (!(std::fabs(p) > threshold)) return 0.0;
    // Only the part beyond the threshold counts, so the kick grows from zero instead of jumping
    // in.
    const double e = p - std::copysign(threshold, p);
    // The excess saturates at 10 and the result opposes it. An excess of 5 with gamma, gain and
    // level all 1 gives 0.5 * 10 * -1 * 5 = -25; the largest magnitude is 50 times gain and level.
    return std::pow(std::min(std::fabs(e) / 10.0, 1.0), gamma) * 10.0 * Sign(e) * -1.0 * gain * 5.0 * level;
}

}  // namespace

double LateralLoadTransfer(double fl, double fr, double rl, double rr) {
    const double right = fr + rr;
    const double left = fl + rl;
    const double sum = right + left;
    // Avoids dividing by a near-zero total, as with all wheels in the air; a NaN load also ends
    // here.
    if (!(sum > 1.0)) return 0.0;
    return std::clamp((right - left) / sum, -1.0, 1.0);
}

void RearAxleEffects::Apply(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                            EffectContext& ctx) {
    ApplySeatOfPants(s, t, in, ctx);

    // Rear grip, evaluated by the grip estimation for this call.
    ctx.rear_grip = in.rear_grip;
    if (in.rear_grip_fallback) ctx.rear_grip_fallback = 1;

    // Oversteer boost: the rear lets go before the front.
    ctx.sop_force = ctx.sop_base;
    const double gripDelta = ctx.front_grip - ctx.rear_grip;
    // Applies only while slope detection is off. Front grip 0.9, rear grip 0.6 and a boost of 1
    // scale the base force by 1 + 2 * 0.3 = 1.6.
    if (!s.slope_detection_enabled && gripDelta > 0.0)
        ctx.sop_force = ctx.sop_base * (1.0 + 2.0 * s.oversteer_boost * gripDelta);

    ApplyRearAligningTorque(s, t, in, ctx);
    ApplyYawKicks(s, t, in, ctx);

    // Gating comes after the boost and the kick choice, so sop_base and the kick candidates keep
    // their ungated values.
    ctx.sop_force *= ctx.speed_gate;
    ctx.lateral_load *= ctx.speed_gate;
    ctx.rear_torque *= ctx.speed_gate;
    ctx.yaw_kick *= ctx.speed_gate;
}

// Seat of pants and lateral load transfer.
void RearAxleEffects::ApplySeatOfPants(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                       EffectContext& ctx) {
    const double dt = ctx.dt;
    const WheelTelemetry* wh = t.mWheel;
    // Limited before smoothing, so one extreme sample cannot push the filter further than 5 g
    // would.
    const double g = std::clamp(double(t.mLocalAcceleration[0]), -kMaxLateralAccel, kMaxLateralAccel) / kGravity;
    double transfer;
    // Both approximation arrays are indexed by wheel number, so the rear pair sits at 2 and 3. One
    // source serves all four wheels, because mixing them would distort the ratio.
    if (ctx.tire_load_fallback)
        transfer = LateralLoadTransfer(in.approx_front_load[0], in.approx_front_load[1], in.approx_rear_load[2],
                                       in.approx_rear_load[3]);
    else
        transfer = LateralLoadTransfer(wh[0].mTireLoad, wh[1].mTireLoad, wh[2].mTireLoad, wh[3].mTireLoad);
    transfer = ShapeLoadTransfer(s.lat_load_transform, transfer);

    const double smoothing = std::clamp(static_cast<double>(s.sop_smoothing_factor), 0.0, 0.999);
    // The smoothing setting scales a time constant of up to about 0.1 s. At dt 0.0025, a setting
    // of 0 gives 1 (no smoothing) and 0.5 gives about 0.048. The lower limit keeps the filter
    // moving on very small steps.
    const double a = std::clamp(dt / (0.1 * smoothing + dt), 0.001, 1.0);
    m_smoothedLatG = Towards(m_smoothedLatG, g, a);
    m_smoothedLoadTransfer = Towards(m_smoothedLoadTransfer, transfer, a);

    ctx.sop_base = s.sop * m_smoothedLatG * s.sop_scale;
    ctx.lateral_load = s.lateral_load_effect * m_smoothedLoadTransfer * s.sop_scale;
}

void RearAxleEffects::ApplyRearAligningTorque(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                              EffectContext& ctx) {
    // Load counts only up to 1.5 times the static rear load: with 3000 N static, a compression to
    // 7000 N is treated as 4500 N. The floor of 1 keeps the cap positive when no static load is
    // known.
    const double load = std::min(ctx.rear_load, std::max(1.5 * in.rear_static_load, 1.0));
    const double optimal = std::max(static_cast<double>(s.optimal_slip_angle), 0.01);
    // The tanh makes the force level off at large slip angles. With an optimal angle of 0.1 it
    // approaches 1.5 times the load, so 4500 N heads for 6750 and is cut to 6000.
    ctx.rear_lateral_force = std::clamp(load * std::tanh(in.rear_slip_angle / (optimal + 0.001)) * optimal * 15.0,
                                        -kMaxRearLateralForce, kMaxRearLateralForce);
    // With the setting at 0 the kerb detection is not run, so its timer does not advance either.
    const double rejection = s.kerb_strike_rejection > 0.0f ? KerbRejection(s, t, in, ctx.dt) : 1.0;
    ctx.rear_torque = s.rear_align_effect * (-0.001 * ctx.rear_lateral_force) * rejection;
}

// A kerb under a rear wheel (by its surface, or by how fast its tyre deflects) holds the
// rejection for a moment; the aligning torque is scaled by what is left of it.
double RearAxleEffects::KerbRejection(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                      double dt) {
    const WheelTelemetry& rl = t.mWheel[2];
    const WheelTelemetry& rr = t.mWheel[3];
    bool kerb = rl.mSurfaceType == kSurfaceKerb || rr.mSurfaceType == kSurfaceKerb;
    // The deflection rate is a difference from the previous sample, so it needs reported
    // deflection and a positive dt. At 0.0025 s, the 0.8 m/s limit means 2 mm between samples.
    if (!kerb && in.vertical_deflection_reported && dt > 0.0) {
        const double rateL = std::fabs(rl.mVerticalTireDeflection - in.prev_vertical_deflection[2]) / dt;
        const double rateR = std::fabs(rr.mVerticalTireDeflection - in.prev_vertical_deflection[3]) / dt;
        kerb = std::max(rateL, rateR) > kKerbDeflectionRate;
    }
    // Continued kerb contact restarts the full hold time, so the countdown begins only after the
    // last detection.
    if (kerb)
        m_kerbTimer = kKerbHoldTime;
    else
        m_kerbTimer = std::max(m_kerbTimer - dt, 0.0);
    return m_kerbTimer > 0.0 ? 1.0 - s.kerb_strike_rejection : 1.0;
}

RearAxleEffects::YawMotion RearAxleEffects::UpdateYawMotion(double yawRate, double dt) {
    // Without a previous sample the current rate stands in for it, so the first derivative is 0
    // rather than a spike from an assumed zero rate.
    if (!m_yawRateSeeded) {
        m_prevYawRate = yawRate;
        m_yawRateSeeded = true;
    }
    YawMotion m;
    m.derived = dt > 1e-6 ? (yawRate - m_prevYawRate) / dt : 0.0;
    m_prevYawRate = yawRate;

    // Seeded separately from the yaw rate, because Seed supplies a rate but no acceleration. The
    // first derivative is taken unsmoothed and gives a jerk of 0.
    if (!m_yawAccelDerivedSeeded) {
        m_yawAccelDerived = m.derived;
        m_prevYawAccelDerived = m.derived;
        m_yawAccelDerivedSeeded = true;
    } else {
        m_yawAccelDerived = Towards(m_yawAccelDerived, m.derived, dt / (dt + 0.015));
    }
    m.smoothed = m_yawAccelDerived;
    // Jerk comes from the smoothed acceleration, since differentiating the raw value again would
    // amplify its noise.
    const double jerk = dt > 1e-6 ? (m.smoothed - m_prevYawAccelDerived) / dt : 0.0;
    m_prevYawAccelDerived = m.smoothed;
    m.jerk = std::clamp(jerk, -100.0, 100.0);
    return m;
}

void RearAxleEffects::ApplyYawKicks(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                    EffectContext& ctx) {
    const double dt = ctx.dt;
    // Runs before the speed check, so the derivatives stay continuous while the car is slow and no
    // kick comes from a stale sample at 5 m/s.
    const YawMotion yaw = UpdateYawMotion(t.mLocalAngularVelocity[1], dt);
    const bool atSpeed = ctx.speed >= kYawKickMinSpeed;

    // Standard yaw kick.
    const double yawTau = std::max(static_cast<double>(s.yaw_accel_smoothing), 0.0001);
    // Filters the raw derivative with its own adjustable time constant, independent of the fixed
    // 15 ms one behind the other two kicks.
    m_smoothedYawAccel = Towards(m_smoothedYawAccel, yaw.derived, dt / (yawTau + dt));
    const double y = m_smoothedYawAccel;
    const double threshold = s.yaw_kick_threshold;
    double k1 = 0.0;
    // Subtracting the threshold makes the kick start from zero, and the sign opposes the yaw
    // acceleration: y = -3, threshold 1 and gain 1 give +10.
    if (atSpeed && std::fabs(y) > threshold) k1 = s.sop_yaw_gain * (-(y - std::copysign(threshold, y))) * 5.0;

    const double k2 = atSpeed && s.unloaded_yaw_gain > 0.001f ? UnloadedKick(s, in, ctx, yaw) : 0.0;
    const double k3 = atSpeed && s.power_yaw_gain > 0.001f ? PowerKick(s, t, in, yaw, dt) : 0.0;

    m_yawKickStandard = k1;
    m_yawKickUnloaded = k2;
    m_yawKickPower = k3;
    // The kicks compete rather than add up: the largest magnitude wins with its sign, so 4, -7 and
    // 5 give -7. A tie keeps the earlier candidate.
    double kick = k1;
    if (std::fabs(k2) > std::fabs(kick)) kick = k2;
    if (std::fabs(k3) > std::fabs(kick)) kick = k3;
    ctx.yaw_kick = kick;
}

// Unloaded kick: the rear axle goes light (braking, lift-off).
double RearAxleEffects::UnloadedKick(const FfbSettings& s, const EffectInputs& in, const EffectContext& ctx,
                                     const YawMotion& yaw) {
    // With no usable static load the ratio is 1, meaning no unloading. Otherwise 1500 N over 3000
    // N static is 0.5, which at a sensitivity of 1 sets a target level of 0.5.
    const double r = in.rear_static_load > 1.0 ? ctx.rear_load / in.rear_static_load : 1.0;
    const double target = std::min(std::max(1.0 - r, 0.0) * s.unloaded_yaw_sens, 1.0);
    FollowLevel(m_unloadedKickLevel, target, ctx.dt);
    if (!(m_unloadedKickLevel > 0.01)) return 0.0;
    return ShapedKick(yaw.smoothed, yaw.jerk, s.unloaded_yaw_punch, s.unloaded_yaw_threshold, s.unloaded_yaw_gamma,
                      s.unloaded_yaw_gain, m_unloadedKickLevel);
}

// Power kick: the rear wheels spin up under throttle.
double RearAxleEffects::PowerKick(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                  const YawMotion& yaw, double dt) {
    // Takes the faster-spinning rear wheel; negative slip ratios count as 0.
    const double slip = std::max({0.0, in.slip_ratio[2], in.slip_ratio[3]});
    const double full = s.power_slip_threshold;
    const double start = full * 0.5;
    double n;
    // The level ramps from half the slip threshold up to the full one: with 0.2, a slip of 0.15
    // gives 0.5. A threshold near zero would divide by almost nothing, so it becomes a step.
    if (std::fabs(full - start) >= 0.0001)
        n = std::clamp((slip - start) / (full - start), 0.0, 1.0);
    else
        n = slip >= start ? 1.0 : 0.0;
    // Scaled by the throttle, so wheelspin without throttle lets the level fade out.
    const double target = n * std::clamp(double(t.mThrottleRaw), 0.0, 1.0);
    FollowLevel(m_powerKickLevel, target, dt);
    if (!(m_powerKickLevel > 0.01)) return 0.0;
    return ShapedKick(yaw.smoothed, yaw.jerk, s.power_yaw_punch, s.power_yaw_threshold, s.power_yaw_gamma,
                      s.power_yaw_gain, m_powerKickLevel);
}

void RearAxleEffects::ResetYawState() {
    m_kerbTimer = 0.0;
    m_prevYawRate = 0.0;
    // Clearing the flag matters more than the zero above: the next sample seeds the rate, so no
    // false acceleration appears.
    m_yawRateSeeded = false;
    m_yawAccelDerived = 0.0;
    m_prevYawAccelDerived = 0.0;
    m_yawAccelDerivedSeeded = false;
    m_smoothedYawAccel = 0.0;
    m_unloadedKickLevel = 0.0;
    m_powerKickLevel = 0.0;
}

double RearAxleEffects::ApplyGyro(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                  EffectContext& ctx) {
    // Half the steering range is the travel to one side, so a range of 9.42 rad and a raw input of
    // 0.5 give about 2.36 rad.
    const double angle = in.steering_range_rad * 0.5 * t.mSteeringRaw;
    const double dt = ctx.dt;
    // Without elapsed time there is no rate to compute, so the last velocity is kept.
    if (dt > 0.0) {
        const double tau = std::max(static_cast<double>(s.gyro_smoothing_factor), 0.0001);
        m_steeringVelocity = Towards(m_steeringVelocity, (angle - m_prevSteeringAngle) / dt, dt / (tau + dt));
    }
    m_prevSteeringAngle = angle;
    const double speedFactor = ctx.speed / 10.0;
    // Opposes the steering movement and grows linearly with speed: the factor is 3 at 30 m/s and 0
    // at standstill.
    ctx.gyro_damping = s.gyro_gain * (-m_steeringVelocity) * speedFactor;
    return speedFactor;
}
