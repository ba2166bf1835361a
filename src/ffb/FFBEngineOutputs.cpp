// The force computation's output stage: what one call computed, published once as the snapshot
// for the graphs, and from that snapshot (plus the log's own quantities) as the telemetry frame.
#include <algorithm>
#include <cmath>

#include "base/LoopRates.h"
#include "ffb/FFBEngine.h"
#include "logging/TelemetryFrame.h"

namespace {

// The snapshot's and the log's factors of the same conversion: the log's is the single-precision
// value of the snapshot's, as each has always been written.
constexpr double kRadToDegSnapshot = 57.295776;
constexpr double kRadToDegLog = 57.2957763671875;

}  // namespace

// Converts the received record's steering range to degrees with the caller's factor. The REST lock
// steps in only when the fallback is enabled and the range is not above zero; the negated test
// also holds for NaN. If the REST lock is not positive either, the converted record value is
// returned as it stands, so a range of 0 gives 0. Unlike ResolveSteeringRangeRad, nothing here
// falls back to 540 degrees.
double FFBEngine::SteeringRangeDegReported(const VehicleTelemetry& received, double radToDeg) const {
    const float range = received.mPhysicalSteeringWheelRange;
    double deg = range * radToDeg;
    if (m_settings.rest_api_fallback_enabled && !(range > 0.0f)) {
        const double rest = m_services.SteerLockDeg();
        if (rest > 0.0) deg = rest;
    }
    return deg;
}

// Gathers the call's results from the context, the call outputs and the state that the grip,
// slope, filter and normalization members hold at this moment. It therefore has to run after those
// stages have finished for the call, or the graphs would mix values of two calls. It changes no
// engine state.
FFBSnapshot FFBEngine::MakeSnapshot(const VehicleTelemetry& in, const EffectContext& ctx, const CallOutputs& o) const {
    const double force = o.force;
    const double base = o.base;
    const double effGrip = o.effective_grip;
    const double torque = o.raw_torque;
    const float gameTorque = o.game_torque;
    const WheelTelemetry* wh = m_copy.mWheel;
    FFBSnapshot snap;
    // Two wheel sources are in use from here on: `wh` is the engine's own copy and serves the
    // front wheels, `rw` is the record as received and serves the rear ones. Swapping them changes
    // which data a graph shows, because conditioning touches only the copy.
    const WheelTelemetry* rw = in.mWheel;
    snap.total = static_cast<float>(force);
    snap.base = static_cast<float>(base);
    snap.sop_base = static_cast<float>(ctx.sop_base);
    snap.lateral_load = static_cast<float>(ctx.lateral_load);
    // The torque that lost front grip takes away: with a shaft gain of 1, a base of 10 Nm and an
    // effective grip of 0.8 this is 10 * 0.2 = 2 Nm. Full grip gives 0.
    snap.understeer_drop = static_cast<float>(m_settings.steering_shaft_gain * base * (1.0 - effGrip));
    // What was added on top of the plain SoP force, so a sop_force of 6 over a sop_base of 5 shows
    // as 1.
    snap.oversteer_boost = static_cast<float>(ctx.sop_force - ctx.sop_base);
    snap.rear_torque = static_cast<float>(ctx.rear_torque);
    snap.scrub_drag = static_cast<float>(ctx.scrub_drag);
    snap.yaw_kick = static_cast<float>(ctx.yaw_kick);
    snap.gyro_damping = static_cast<float>(ctx.gyro_damping);
    snap.road_texture = static_cast<float>(ctx.road_texture);
    snap.slide_texture = static_cast<float>(ctx.slide_texture);
    snap.lockup_vibration = static_cast<float>(ctx.lockup_vibration);
    snap.spin_vibration = static_cast<float>(ctx.spin_vibration);
    snap.bottoming_crunch = static_cast<float>(ctx.bottoming_crunch);
    snap.abs_pulse = static_cast<float>(ctx.abs_pulse);
    snap.long_load_delta = static_cast<float>(ctx.long_load_delta);
    snap.soft_lock = static_cast<float>(ctx.soft_lock);
    snap.session_peak = static_cast<float>(m_norm.m_sessionPeak);
    // The force is not clamped yet, so its magnitude may exceed 1. Exactly 0.99 does not count as
    // clipping.
    snap.clipping = std::fabs(force) > 0.99 ? 1.0f : 0.0f;
    snap.front_load = static_cast<float>(ctx.front_load);
    snap.rear_load = static_cast<float>(ctx.rear_load);
    snap.rear_lateral_force = static_cast<float>(ctx.rear_lateral_force);
    snap.front_grip = static_cast<float>(ctx.front_grip);
    snap.rear_grip = static_cast<float>(ctx.rear_grip);
    snap.front_slip_ratio = static_cast<float>(Mean2(SlipRatio(wh[0]), SlipRatio(wh[1])));
    snap.front_slip_angle = static_cast<float>(m_grip.m_frontSlipAngle);
    snap.front_slip_angle_raw = static_cast<float>(RawSlipAngle(wh[0], wh[1]));
    snap.rear_slip_angle = static_cast<float>(m_grip.m_rearSlipAngle);
    snap.rear_slip_angle_raw = static_cast<float>(RawSlipAngle(rw[2], rw[3]));
    snap.raw_torque = static_cast<float>(torque);
    snap.shaft_torque = static_cast<float>(in.mSteeringShaftTorque);
    snap.game_torque = gameTorque;
    snap.steering = static_cast<float>(in.mSteeringRaw);
    snap.front_tire_load = static_cast<float>(Mean2(wh[0].mTireLoad, wh[1].mTireLoad));
    snap.front_grip_raw = static_cast<float>(Mean2(wh[0].mGripFract, wh[1].mGripFract));
    snap.rear_grip_raw = static_cast<float>(Mean2(rw[2].mGripFract, rw[3].mGripFract));
    snap.front_susp_force = static_cast<float>(Mean2(wh[0].mSuspForce, wh[1].mSuspForce));
    // std::min takes its arguments by reference and the records are packed, so the casts hand it
    // aligned temporaries instead of references into a record.
    snap.front_ride_height_min = static_cast<float>(std::min(double(wh[0].mRideHeight), double(wh[1].mRideHeight)));
    snap.rear_lateral_force_raw = static_cast<float>(Mean2(rw[2].mLateralForce, rw[3].mLateralForce));
    snap.velocity_z = static_cast<float>(ctx.velocity_z);
    snap.throttle = static_cast<float>(in.mThrottleRaw);
    snap.brake = static_cast<float>(in.mBrakeRaw);
    snap.lateral_accel = static_cast<float>(in.mLocalAcceleration[0]);
    // Magnitudes are averaged so that wheels sliding in opposite directions do not cancel: -0.4
    // and 0.4 give 0.4, not 0. The longitudinal means below keep their signs.
    snap.front_patch_vel_lat = static_cast<float>(
        Mean2(std::fabs(wh[0].mPatchVelocityLat), std::fabs(wh[1].mPatchVelocityLat)));
    snap.front_tire_deflection = static_cast<float>(
        Mean2(wh[0].mVerticalTireDeflection, wh[1].mVerticalTireDeflection));
    snap.front_patch_vel_long = static_cast<float>(Mean2(wh[0].mPatchVelocityLong, wh[1].mPatchVelocityLong));
    snap.rear_patch_vel_lat = static_cast<float>(
        Mean2(std::fabs(rw[2].mPatchVelocityLat), std::fabs(rw[3].mPatchVelocityLat)));
    snap.rear_patch_vel_long = static_cast<float>(Mean2(rw[2].mPatchVelocityLong, rw[3].mPatchVelocityLong));
    const double rangeDeg = SteeringRangeDegReported(in, kRadToDegSnapshot);
    // The range runs from lock to lock, so half of it belongs to each side: an input of 0.5 with a
    // 540 degree range gives 0.5 * 540 * 0.5 = 135 degrees.
    snap.steering_angle_deg = static_cast<float>(in.mSteeringRaw * rangeDeg * 0.5);
    snap.steering_range_deg = static_cast<float>(rangeDeg);
    snap.tire_load_fallback = ctx.tire_load_fallback;
    snap.grip_fallback = (ctx.front_grip_fallback || ctx.rear_grip_fallback) ? 1 : 0;
    snap.dt_invalid = ctx.dt_invalid;
    snap.torque_frequency = static_cast<float>(m_filters.m_torqueFrequency);
    snap.tire_radius = static_cast<float>(wh[0].mUndeflectedRadiusCm / 100.0);
    snap.slope_current = static_cast<float>(m_slope.m_slopeCurrent);
    // The rates are optional; without them the six rate fields keep their default of 0.
    if (const LiveLoopRates* rates = m_services.loop_rates) {
        snap.loop_rate_hz = static_cast<float>(LiveLoopRates::Read(rates->loop_hz));
        snap.telemetry_rate_hz = static_cast<float>(LiveLoopRates::Read(rates->telemetry_hz));
        snap.hardware_rate_hz = static_cast<float>(LiveLoopRates::Read(rates->hardware_hz));
        snap.shaft_torque_rate_hz = static_cast<float>(LiveLoopRates::Read(rates->shaft_torque_hz));
        snap.game_torque_rate_hz = static_cast<float>(LiveLoopRates::Read(rates->game_torque_hz));
        snap.physics_rate_hz = static_cast<float>(LiveLoopRates::Read(rates->physics_hz));
    }
    return snap;
}

// Fills one log frame, taking the Raw fields from the received record, directly or through the
// snapshot, and most other channels from the engine's copy. `snap` must come from the same call as
// `ctx`, since the two are combined here. Unlike MakeSnapshot this changes state: it keeps the yaw
// rate for the next frame's derivative, so it should run once per logged frame and in time order.
void FFBEngine::FillTelemetryFrame(TelemetryFrame& f, const VehicleTelemetry& in, double dt, const EffectContext& ctx,
                                   const FFBSnapshot& snap) {
    const VehicleTelemetry& c = m_copy;
    const auto F = [](double v) { return static_cast<float>(v); };

    f.Time = c.mElapsedTime;
    f.DeltaTime = dt;
    f.Speed = F(std::fabs(c.mLocalVelocity[2]));
    f.LatAccel = F(c.mLocalAcceleration[0]);
    f.LongAccel = F(c.mLocalAcceleration[2]);
    f.YawRate = F(c.mLocalAngularVelocity[1]);
    f.Steering = F(c.mSteeringRaw);
    f.Throttle = F(c.mThrottleRaw);
    f.Brake = F(c.mBrakeRaw);
    f.RawSteering = snap.steering;
    f.RawThrottle = snap.throttle;
    f.RawBrake = snap.brake;
    f.RawLatAccel = snap.lateral_accel;
    f.RawLongAccel = F(in.mLocalAcceleration[2]);
    f.RawGameYawAccel = F(in.mLocalAngularAcceleration[1]);
    f.RawGameShaftTorque = snap.shaft_torque;
    f.RawGameGenTorque = snap.game_torque;

    // Needs f.Speed from above. The floor of 1 m/s prevents a division by zero at standstill: a
    // lateral patch velocity of 0.5 m/s gives 0.5 when parked and 0.025 at 20 m/s. The quotient is
    // logged as it is, without an arctangent.
    const float slipDivisor = std::max(f.Speed, 1.0f);
    for (int w = 0; w < 4; ++w) {
        const WheelTelemetry& r = in.mWheel[w];
        const WheelTelemetry& k = c.mWheel[w];
        f.RawLoad[w] = F(r.mTireLoad);
        f.RawSlipVelLat[w] = F(r.mPatchVelocityLat);
        f.RawSlipVelLong[w] = F(r.mPatchVelocityLong);
        f.RawRideHeight[w] = F(r.mRideHeight);
        f.RawSuspDeflection[w] = F(r.mSuspensionDeflection);
        f.RawSuspForce[w] = F(r.mSuspForce);
        f.RawBrakePressure[w] = F(r.mBrakePressure);
        f.RawRotation[w] = F(r.mWheelRotation);
        f.SlipAngle[w] = F(k.mPatchVelocityLat) / slipDivisor;
        f.SlipRatio[w] = F(SlipRatio(k));
        f.Grip[w] = F(k.mGripFract);
        f.Load[w] = F(k.mTireLoad);
        f.RideHeight[w] = F(k.mRideHeight);
        f.SuspDeflection[w] = F(k.mSuspensionDeflection);
        f.ApproxLoad[w] = F(w < 2 ? ApproxFrontLoad(k, m_norm.m_vehicleClass)
                                  : ApproxRearLoad(k, m_norm.m_vehicleClass));
    }

    f.CalcSlipAngleFront = snap.front_slip_angle;
    f.CalcSlipAngleRear = snap.rear_slip_angle;
    f.CalcGripFront = snap.front_grip;
    f.CalcGripRear = snap.rear_grip;
    f.GripDelta = F(ctx.front_grip - ctx.rear_grip);  // the difference in full precision
    f.CalcRearLatForce = snap.rear_lateral_force;
    f.SmoothedYawAccel = F(m_rear.m_smoothedYawAccel);
    f.LatLoadNorm = F(m_rear.m_smoothedLoadTransfer);
    f.dG_dt = F(m_slope.m_dGdt);
    f.dAlpha_dt = F(m_slope.m_dAlphaDt);
    f.SlopeCurrent = snap.slope_current;
    f.SlopeRaw = F(m_slope.m_slopeRaw);
    f.SlopeNum = F(m_slope.m_slopeNum);
    f.SlopeDenom = F(m_slope.m_slopeDenom);
    f.HoldTimer = F(m_slope.m_holdTimer);
    f.InputSlipSmooth = F(m_slope.m_smoothedSlip);
    f.SlopeSmoothed = F(m_slope.m_smoothedGripFactor);
    f.Confidence = F(m_slope.SlopeConfidence(m_settings, m_slope.m_dAlphaDt));
    f.SurfaceFL = F(c.mWheel[0].mSurfaceType);
    f.SurfaceFR = F(c.mWheel[1].mSurfaceType);
    f.SlopeTorque = F(m_slope.m_torqueSlope);
    f.SlewLimitedG = F(m_slope.m_slewLimitedG);
    f.SessionPeakTorque = snap.session_peak;
    f.LongitudinalLoadFactor = F(m_longLoadFactor);
    f.StructuralMult = F(m_norm.m_structuralMult);
    f.VibrationMult = F(m_norm.m_loadFactor);

    // Computed afresh rather than copied from the snapshot, because the log uses its own
    // conversion factor. The angle below is then formed in single precision from the logged
    // fields, so its last digits may differ from the snapshot's angle.
    f.SteeringRangeDeg = F(SteeringRangeDegReported(in, kRadToDegLog));
    f.SteeringAngleDeg = f.RawSteering * f.SteeringRangeDeg * 0.5f;
    f.DebugFreq = snap.torque_frequency;
    f.TireRadius = snap.tire_radius;

    f.FFBTotal = snap.total;
    f.FFBBase = snap.base;
    f.FFBUndersteerDrop = snap.understeer_drop;
    f.FFBOversteerBoost = snap.oversteer_boost;
    f.FFBSoP = F(ctx.sop_force);
    f.FFBRearTorque = snap.rear_torque;
    f.FFBScrubDrag = snap.scrub_drag;
    f.FFBYawKick = snap.yaw_kick;
    f.FFBGyroDamping = snap.gyro_damping;
    f.FFBRoadTexture = snap.road_texture;
    f.FFBSlideTexture = snap.slide_texture;
    f.FFBLockupVibration = snap.lockup_vibration;
    f.FFBSpinVibration = snap.spin_vibration;
    f.FFBBottomingCrunch = snap.bottoming_crunch;
    f.FFBABSPulse = snap.abs_pulse;
    f.FFBSoftLock = snap.soft_lock;

    f.ExtrapolatedYawAccel = F(c.mLocalAngularAcceleration[1]);
    const double yawRate = f.YawRate;
    // The first frame has no predecessor, so it is compared with itself and logs a derivative of 0
    // instead of a jump from the initial value.
    if (!m_logYawSeeded) {
        m_logPrevYawRate = yawRate;
        m_logYawSeeded = true;
    }
    // A plain difference over the frame's time step: a yaw rate going from 0.10 to 0.12 within
    // 0.0025 s gives 8. Steps of a microsecond or less log 0 rather than a huge quotient, yet the
    // previous rate still advances below.
    f.DerivedYawAccel = f.DeltaTime > 0.000001 ? F((yawRate - m_logPrevYawRate) / f.DeltaTime) : 0.0f;
    m_logPrevYawRate = yawRate;
    f.FFBShaftTorque = F(c.mSteeringShaftTorque);
    f.FFBGenTorque = snap.game_torque;
    f.GripFactor = F(ctx.grip_factor);
    f.SpeedGate = F(ctx.speed_gate);
    f.FrontLoadPeakRef = F(m_norm.m_loadPeakRef);
    f.PhysicsRate = m_services.loop_rates ? F(LiveLoopRates::Read(m_services.loop_rates->physics_hz)) : 0.0f;
    f.Clipping = snap.clipping > 0.5f ? 1 : 0;
    // Each condition contributes its own mask and the masks are ORed, so several warnings can
    // stand in one byte; a further mask must fit into those eight bits. The missing ride height
    // comes from the context because the snapshot has no field for it.
    f.WarnBits = static_cast<std::uint8_t>(
        (snap.tire_load_fallback ? kWarnTireLoadFallback : 0) | (snap.grip_fallback ? kWarnGripFallback : 0) |
        (snap.dt_invalid ? kWarnDtInvalid : 0) | (ctx.ride_height_missing ? kWarnRideHeightMissing : 0));
    // Reset on each fill, so a marker has to be set after this method has run.
    f.Marker = 0;
}
