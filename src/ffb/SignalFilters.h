#pragma once
// Signal conditioning of the force computation: extrapolation of the 100 Hz game channels to the
// 400 Hz engine rate, the shaft-torque predictor, accelerations derived from velocity, and the
// base-torque filters (speed-dependent smoothing, oscillation-frequency estimate, flat-spot and
// static notches).
//
// The algorithms are plain classes of their own (ChannelExtrapolator.h, Biquad.h,
// BaseTorqueFilter.h); this class holds their state for the engine and applies them to its
// telemetry copy.
#include <array>

#include "ffb/BaseTorqueFilter.h"
#include "ffb/Biquad.h"
#include "ffb/ChannelExtrapolator.h"
#include "settings/Settings.h"

struct VehicleTelemetry;
struct EffectContext;

// The 32 extrapolated channels, in this order.
enum ExtrapolatedChannel : int {
    // Per wheel w (0 FL, 1 FR, 2 RL, 3 RR): kChWheelBase + w * kChPerWheel + offset.
    kChWheelBase = 0,
    kChPatchVelLat = 0,
    kChPatchVelLong = 1,
    kChVertDeflection = 2,
    kChSuspForce = 3,
    kChBrakePressure = 4,
    kChWheelRotation = 5,
    kChPerWheel = 6,
    kChSteering = 24,
    kChThrottle = 25,
    kChBrake = 26,
    kChLatAccel = 27,
    kChDerivedAccelY = 28,
    kChDerivedAccelZ = 29,
    kChYawAccel = 30,
    kChYawRate = 31,
    kChannelCount = 32,
};

class SignalFilters : public DerivedAcceleration, public BaseTorqueFilter {
public:
    // Value to use for the shaft torque on this call.
    double PredictShaftTorque(double value, double dt, bool newFrame, const ShaftPredictorGains& gains = kShaftGains);

    // Channel upsampling of the engine's telemetry copy, in place: the shaft-torque predictor,
    // the 32 channel extrapolators and the derived accelerations (mLocalAcceleration y and z of
    // the copy become the derivatives of mLocalVelocity).
    // lowLatency: the shaft torque with the low-latency mode's gains.
    void UpsampleChannels(VehicleTelemetry& copy, double dt, bool newFrame, bool lowLatency = false);

    // The base torque after smoothing, flat-spot suppression and the static notch; also updates
    // the torque frequency and the wheel rotation frequency.
    double FilterBaseTorque(const FfbSettings& s, double torque, const VehicleTelemetry& copy,
                            const EffectContext& ctx);

    // Clears the predictor, all extrapolators and the derivative history (they re-prime on
    // their next call). Called when FFB is muted or unmuted.
    void ResetUpsampling();
    // The base torque's smoothing starts from `torque` (0 after a change of allowed).
    void SeedShaftSmoothing(double torque) { m_shaftSmoothing = torque; }
    // A new car: the derived accelerations prime again from its first velocity.
    void ForgetVelocity() { m_velocityPrimed = false; }

    std::array<ChannelExtrapolator, kChannelCount> m_channels{};
    ShaftTorquePredictor m_shaftPredictor;
    // Derived accelerations (m_prevVelocity, m_velocityPrimed, m_derivedAccelY/Z) and the
    // base-torque filter state (m_shaftSmoothing, seeded by the force computation, the frequency
    // estimator, m_torqueFrequency shown as torque_frequency, m_wheelFrequency, both notches)
    // come from the two bases.
};
