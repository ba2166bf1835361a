/*
 * Converts the game's raw record and the engine's working copy into float log columns, and derives
 * slip angle, steering angle and yaw acceleration on the way. Columns not assigned here keep what
 * the caller's frame already held.
 */
#include "logging/TelemetryFrameFill.h"

#include <algorithm>
#include <cmath>

namespace {

// Keep the literal: 180/pi rounded to float is the next value up, about 57.29578, and would shift
// logged ranges slightly.
constexpr float kRadToDeg = 57.2957763671875f;  // 180/pi as the f32 the log has always used

float F(double v) { return static_cast<float>(v); }

}  // namespace

float FrameSteeringRangeDeg(const VehicleTelemetry& raw, bool restFallbackEnabled,
                            float restSteerLockDeg) {
    float range = raw.mPhysicalSteeringWheelRange * kRadToDeg;
    // With no range from the game, a known lock of 900 is logged as 900; if the lock is unknown
    // too, the game's converted value stands.
    if (restFallbackEnabled && raw.mPhysicalSteeringWheelRange <= 0.0f && restSteerLockDeg > 0.0f)
        range = restSteerLockDeg;
    return range;
}

void FillFrameFromRecords(TelemetryFrame& f, const VehicleTelemetry& raw,
                          const VehicleTelemetry& w, double gameFfbTorque,
                          float steeringRangeDeg) {
    f.Time = w.mElapsedTime;
    f.Speed = std::fabs(F(w.mLocalVelocity[2]));
    f.LatAccel = F(w.mLocalAcceleration[0]);
    f.LongAccel = F(w.mLocalAcceleration[2]);
    f.YawRate = F(w.mLocalAngularVelocity[1]);
    f.Steering = F(w.mSteeringRaw);
    f.Throttle = F(w.mThrottleRaw);
    f.Brake = F(w.mBrakeRaw);

    f.RawSteering = F(raw.mSteeringRaw);
    f.RawThrottle = F(raw.mThrottleRaw);
    f.RawBrake = F(raw.mBrakeRaw);
    f.RawLatAccel = F(raw.mLocalAcceleration[0]);
    f.RawLongAccel = F(raw.mLocalAcceleration[2]);
    f.RawGameYawAccel = F(raw.mLocalAngularAcceleration[1]);
    f.RawGameShaftTorque = F(raw.mSteeringShaftTorque);
    f.RawGameGenTorque = F(gameFfbTorque);

    // Keeps the division below finite at standstill: 0.5 m/s sideways gives 0.5 when parked and
    // 0.025 at 20 m/s.
    const float slipDivisor = std::max(f.Speed, 1.0f);
    for (size_t i = 0; i < kWheelCount; ++i) {
        const WheelTelemetry& r = raw.mWheel[i];
        const WheelTelemetry& k = w.mWheel[i];
        f.RawLoad[i] = F(r.mTireLoad);
        f.RawSlipVelLat[i] = F(r.mPatchVelocityLat);
        f.RawSlipVelLong[i] = F(r.mPatchVelocityLong);
        f.RawRideHeight[i] = F(r.mRideHeight);
        f.RawSuspDeflection[i] = F(r.mSuspensionDeflection);
        f.RawSuspForce[i] = F(r.mSuspForce);
        f.RawBrakePressure[i] = F(r.mBrakePressure);
        f.RawRotation[i] = F(r.mWheelRotation);

        f.SlipAngle[i] = F(k.mPatchVelocityLat) / slipDivisor;
        f.Grip[i] = F(k.mGripFract);
        f.Load[i] = F(k.mTireLoad);
        f.RideHeight[i] = F(k.mRideHeight);
        f.SuspDeflection[i] = F(k.mSuspensionDeflection);
    }
    f.SurfaceFL = static_cast<float>(w.mWheel[0].mSurfaceType);
    f.SurfaceFR = static_cast<float>(w.mWheel[1].mSurfaceType);
    f.TireRadius = static_cast<float>(w.mWheel[0].mUndeflectedRadiusCm) / 100.0f;

    f.SteeringRangeDeg = steeringRangeDeg;
    // The range is lock to lock, so half of it lies on each side: input 0.5 with 900 degrees gives
    // 225.
    f.SteeringAngleDeg = f.RawSteering * steeringRangeDeg * 0.5f;

    f.ExtrapolatedYawAccel = F(w.mLocalAngularAcceleration[1]);
    f.FFBShaftTorque = F(w.mSteeringShaftTorque);
    f.FFBGenTorque = F(gameFfbTorque);
}

float YawRateDerivative::Update(float yawRate, double deltaTime) {
    if (!m_started) {
        m_previous = yawRate;
        m_started = true;
    }
    // Steps of a microsecond or less, and NaN, give 0 instead of a huge quotient. From 0.10 to
    // 0.12 in 0.0025 s gives about 8.
    const float d = deltaTime > 0.000001 ? F((yawRate - m_previous) / deltaTime) : 0.0f;
    // Stored even when the step was rejected, so the next difference starts from this sample.
    m_previous = yawRate;
    return d;
}
