/*
 * Conditions the engine's telemetry copy, then filters the base torque. UpsampleChannels
 * overwrites the copy in place, passing every channel through its own stored extrapolator, so the
 * state has to survive from call to call. FilterBaseTorque only reads the copy and hands settings
 * and timing to the inherited Filter. ResetUpsampling clears the state behind the first step and
 * does not call into the torque filter.
 */
#include "ffb/SignalFilters.h"

#include "ffb/EffectContext.h"
#include "game/SharedMemoryLayout.h"

double SignalFilters::PredictShaftTorque(double value, double dt, bool newFrame, const ShaftPredictorGains& gains) {
    // The leading :: selects the free function; unqualified, the name would find this
    // four-parameter member and the call would not compile.
    return ::PredictShaftTorque(m_shaftPredictor, value, dt, newFrame, gains);
}

// Needs a copy holding the game's values: a second call on the same copy would feed extrapolated
// results back in as input.
void SignalFilters::UpsampleChannels(VehicleTelemetry& copy, double dt, bool newFrame, bool lowLatency) {
    copy.mSteeringShaftTorque = PredictShaftTorque(copy.mSteeringShaftTorque, dt, newFrame,
                                                   lowLatency ? kShaftGainsLowLatency : kShaftGains);

    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& wh = copy.mWheel[w];
        // Wheel 2 starts at 0 + 2 * 6 = 12; wheel 3 ends at 23, just below kChSteering.
        ChannelExtrapolator* ch = &m_channels[kChWheelBase + w * kChPerWheel];
        wh.mPatchVelocityLat = ::Extrapolate(ch[kChPatchVelLat], wh.mPatchVelocityLat, dt, newFrame);
        wh.mPatchVelocityLong = ::Extrapolate(ch[kChPatchVelLong], wh.mPatchVelocityLong, dt, newFrame);
        wh.mVerticalTireDeflection = ::Extrapolate(ch[kChVertDeflection], wh.mVerticalTireDeflection, dt, newFrame);
        wh.mSuspForce = ::Extrapolate(ch[kChSuspForce], wh.mSuspForce, dt, newFrame);
        wh.mBrakePressure = ::Extrapolate(ch[kChBrakePressure], wh.mBrakePressure, dt, newFrame);
        wh.mWheelRotation = ::Extrapolate(ch[kChWheelRotation], wh.mWheelRotation, dt, newFrame);
    }
    copy.mSteeringRaw = ::Extrapolate(m_channels[kChSteering], copy.mSteeringRaw, dt, newFrame);
    copy.mThrottleRaw = ::Extrapolate(m_channels[kChThrottle], copy.mThrottleRaw, dt, newFrame);
    copy.mBrakeRaw = ::Extrapolate(m_channels[kChBrake], copy.mBrakeRaw, dt, newFrame);
    copy.mLocalAcceleration[0] = ::Extrapolate(m_channels[kChLatAccel], copy.mLocalAcceleration[0], dt, newFrame);

    // The game's vertical and longitudinal accelerations are replaced by the derivatives of the
    // velocity, which are far less noisy.
    // Copied out: a pointer into the packed record may be misaligned.
    const double velocity[3] = {copy.mLocalVelocity[0], copy.mLocalVelocity[1], copy.mLocalVelocity[2]};
    // Must precede the next two lines, which read the derived members. It gets the record's own
    // mDeltaTime, while the extrapolators get the caller's dt.
    UpdateDerived(velocity, copy.mDeltaTime, newFrame);
    copy.mLocalAcceleration[1] = ::Extrapolate(m_channels[kChDerivedAccelY], m_derivedAccelY, dt, newFrame);
    copy.mLocalAcceleration[2] = ::Extrapolate(m_channels[kChDerivedAccelZ], m_derivedAccelZ, dt, newFrame);
    copy.mLocalAngularAcceleration[1] = ::Extrapolate(m_channels[kChYawAccel], copy.mLocalAngularAcceleration[1], dt,
                                                      newFrame);
    copy.mLocalAngularVelocity[1] = ::Extrapolate(m_channels[kChYawRate], copy.mLocalAngularVelocity[1], dt, newFrame);
}

double SignalFilters::FilterBaseTorque(const FfbSettings& s, double torque, const VehicleTelemetry& copy,
                                       const EffectContext& ctx) {
    // Refilled on every call, so a changed setting reaches the filter on the next one.
    BaseTorqueFilterParams p;
    p.steering_shaft_smoothing = s.steering_shaft_smoothing;
    p.speed_gate_upper = s.speed_gate_upper;
    p.flatspot_suppression = s.flatspot_suppression;
    p.notch_q = s.notch_q;
    p.flatspot_strength = s.flatspot_strength;
    p.static_notch_enabled = s.static_notch_enabled;
    p.static_notch_freq = s.static_notch_freq;
    p.static_notch_width = s.static_notch_width;

    BaseTorqueFilterInput in;
    in.dt = ctx.dt;
    in.speed = ctx.speed;
    in.elapsed_time = copy.mElapsedTime;
    // The front left wheel's radius stands in for all four.
    in.wheel_radius_cm = copy.mWheel[0].mUndeflectedRadiusCm;
    return Filter(torque, in, p);
}

void SignalFilters::ResetUpsampling() {
    for (ChannelExtrapolator& ch : m_channels) ch.Reset();
    m_shaftPredictor.Reset();
    ResetDerived();
}
