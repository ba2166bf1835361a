#pragma once
// Gyroscopic damping: a torque against the steering velocity that grows with speed. Also keeps the
// steering velocity the soft lock damps with.
#include "ffb/EffectContext.h"
#include "ffb/EffectInputs.h"
#include "ffb/Settings.h"

struct VehicleTelemetry;

// Lock-to-lock steering range in radians: the game's value, else the REST API's lock (degrees)
// when that fallback is enabled, else 540 degrees.
double ResolveSteeringRangeRad(float gameRangeRad, bool restFallbackEnabled, double restLockDeg);

class GyroDamping {
public:
    // Writes gyro_damping; returns the speed factor speed / 10.
    double Apply(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    // First allowed call: start from the present steering angle at rest, so no velocity spike.
    void Seed(double steeringAngleRad);

    double m_prevSteeringAngle = 0.0;  // rad
    double m_steeringVelocity = 0.0;   // rad/s, smoothed
};
