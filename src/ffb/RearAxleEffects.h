#pragma once
// What the rear of the car is doing: seat-of-pants lateral force, lateral load transfer, the
// oversteer boost, the rear tyres' aligning torque (with kerb-strike rejection) and the three yaw
// kicks (yaw acceleration, unloaded rear axle, wheelspin under power). Components are Nm at the
// car's steering shaft, before the wheel scaling.
#include "ffb/EffectContext.h"
#include "ffb/EffectInputs.h"
#include "ffb/Settings.h"

struct VehicleTelemetry;

// Shaping curves of a load-transfer signal in -1..1: 0 linear, 1 cubic, 2 quadratic, 3 Hermite.
double ShapeLoadTransfer(int transform, double t);

// ((FR + RR) - (FL + RL)) / total of four wheel loads, 0 when they carry (almost) nothing.
double LateralLoadTransfer(double fl, double fr, double rl, double rr);

class RearAxleEffects {
public:
    // Writes sop_base, sop_force, lateral_load, rear_grip, rear_grip_fallback, rear_lateral_force,
    // rear_torque and yaw_kick. The rear grip comes from `in`, evaluated for this call.
    void Apply(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
               EffectContext& ctx);

    // FFB allowed changed: kerb timer, all yaw-kick state and the smoothed lateral G start over.
    void Reset();
    // Vehicle changed: the yaw-rate and yaw-derivative histories are seeded again on next use.
    void ClearSeeds();

    double m_smoothedLateralG = 0.0;
    double m_smoothedLoadTransfer = 0.0;
    double m_kerbTimer = 0.0;

    double m_prevYawRate = 0.0;
    bool m_yawRateSeeded = false;
    double m_smoothedDerivedYawAccel = 0.0;  // D: derived yaw acceleration, lightly smoothed
    double m_prevSmoothedDerivedYawAccel = 0.0;
    bool m_derivedYawAccelSeeded = false;
    double m_smoothedYawAccel = 0.0;  // Y: input of the standard yaw kick
    double m_unloadedKickLevel = 0.0;
    double m_powerKickLevel = 0.0;

    // Last call's candidates, for diagnostics.
    double m_yawKickStandard = 0.0;
    double m_yawKickUnloaded = 0.0;
    double m_yawKickPower = 0.0;
};
