#pragma once
// Conditioning of the base steering torque: smoothing (stronger at low speed), an estimate of the
// torque's oscillation frequency, a notch that follows the wheel's rotation frequency (flat spots)
// and a notch at a fixed frequency.
#include "ffb/Biquad.h"

struct BaseTorqueFilterParams {
    double steering_shaft_smoothing = 0.0;  // s
    double speed_gate_upper = 5.0;          // m/s
    bool flatspot_suppression = false;
    double notch_q = 2.0;
    double flatspot_strength = 1.0;
    bool static_notch_enabled = false;
    double static_notch_freq = 11.0;  // Hz
    double static_notch_width = 2.0;  // Hz
};

struct BaseTorqueFilterInput {
    double dt = 0.0025;
    double speed = 0.0;            // m/s, absolute
    double elapsed_time = 0.0;     // game time, s
    double wheel_radius_cm = 0.0;  // front-left undeflected radius
};

struct BaseTorqueFilter {
    double m_shaftSmoothing = 0.0;
    double m_freqMean = 0.0;
    double m_freqPrevDeviation = 0.0;
    double m_lastCrossingTime = 0.0;
    double m_torqueFrequency = 0.0;  // Hz, shown next to the flat-spot settings
    double m_wheelFrequency = 0.0;   // Hz
    Biquad m_flatspotNotch;
    Biquad m_staticNotch;

    double Filter(double x, const BaseTorqueFilterInput& in, const BaseTorqueFilterParams& p);
};
