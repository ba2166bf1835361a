#pragma once
// Signal conditioning of the force computation: extrapolation of the 100 Hz game channels to the
// 400 Hz engine rate, the shaft-torque predictor, accelerations derived from velocity, and the
// base-torque filters (speed-dependent smoothing, oscillation-frequency estimate, flat-spot and
// static notches).
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `filters`.
#include <array>

#include "ffb/Settings.h"

struct VehicleTelemetry;
struct EffectContext;
class FFBEngine;

// Carries a channel forward between game frames at the slope of the last frame step.
struct ChannelExtrapolator {
    double last_raw = 0.0;
    double current = 0.0;
    double slope = 0.0;  // units per second
    double time_since_frame = 0.0;
    double frame_period = 0.01;  // never changed
    bool primed = false;
};

// Alpha-beta tracker of mSteeringShaftTorque.
struct ShaftTorquePredictor {
    double x = 0.0;  // estimate
    double v = 0.0;  // rate
    double t = 0.0;  // time since frame
    bool primed = false;
};

// Direct-form-I biquad section.
struct Biquad {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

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

class SignalFilters {
public:
    static constexpr double kPredictorAlpha = 0.8;
    static constexpr double kPredictorBeta = 0.2;
    static constexpr double kFramePeriod = 0.01;

    // Value to use for a channel on this call (held after 15 ms without a frame).
    static double Extrapolate(ChannelExtrapolator& ch, double value, double dt, bool newFrame);
    // Value to use for the shaft torque on this call.
    double PredictShaftTorque(double value, double dt, bool newFrame);

    // Channel upsampling of the engine's telemetry copy, in place: the shaft-torque predictor,
    // the 32 channel extrapolators and the derived accelerations (mLocalAcceleration y and z of
    // the copy become the derivatives of mLocalVelocity).
    void UpsampleChannels(VehicleTelemetry& copy, double dt, bool newFrame);

    // The base torque after smoothing, flat-spot suppression and the static notch; also updates
    // the torque frequency and the wheel rotation frequency.
    double FilterBaseTorque(const FfbSettings& s, double torque, const VehicleTelemetry& copy,
                            const EffectContext& ctx);

    static void DesignNotch(Biquad& bq, double frequency, double sampleRate, double q);
    static double StepBiquad(Biquad& bq, double x);

    // Clears the predictor, all extrapolators and the derivative history (they re-prime on
    // their next call). Called when FFB is muted or unmuted.
    void ResetUpsampling();

    std::array<ChannelExtrapolator, kChannelCount> m_channels{};
    ShaftTorquePredictor m_shaftPredictor;

    // Derived accelerations.
    double m_prevVelocity[3] = {0.0, 0.0, 0.0};
    bool m_velocityPrimed = false;
    double m_derivedAccelY = 0.0;
    double m_derivedAccelZ = 0.0;

    // Base-torque filters.
    double m_shaftSmoothing = 0.0;  // smoothing state; seeded by the force computation
    double m_freqMean = 0.0;
    double m_freqPrevDeviation = 0.0;
    double m_lastCrossingTime = 0.0;
    double m_torqueFrequency = 0.0;  // Hz, shown as torque_frequency
    double m_wheelFrequency = 0.0;   // Hz
    Biquad m_flatspotNotch;
    Biquad m_staticNotch;
};
