#pragma once
// What the rear of the car is doing: seat-of-pants lateral force, lateral load transfer, the
// oversteer boost, the rear tyres' aligning torque (with kerb-strike rejection), the three yaw
// kicks (yaw acceleration, unloaded rear axle, wheelspin under power), and gyroscopic damping
// from the steering velocity. Components are Nm at the car's steering shaft, before the wheel
// scaling.
//
// The update steps need nothing but the settings, the telemetry copy and the inputs the engine
// gathers for them (this call's rear-axle grip among them).

#include "ffb/EffectContext.h"
#include "ffb/EffectInputs.h"
#include "ffb/LoadTransferShape.h"
#include "settings/Settings.h"

struct VehicleTelemetry;

// ((FR + RR) - (FL + RL)) / total of four wheel loads, limited to -1..1; 0 when they carry
// (almost) nothing.
double LateralLoadTransfer(double fl, double fr, double rl, double rr);

class RearAxleEffects {
public:
    // Clears the kerb timer and every yaw-kick state (FFB muted or unmuted).
    void ResetYawState();

    // Writes sop_force, sop_base, lateral_load, rear_grip, rear_grip_fallback, rear_lateral_force,
    // rear_torque and yaw_kick. The rear grip comes from `in`, evaluated for this call.
    void Apply(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    // Writes gyro_damping and updates the steering velocity the soft lock uses. Returns the speed
    // factor speed / 10.
    double ApplyGyro(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);

    // The force computation's seeding on the first allowed call: where the wheel is, how the car
    // yaws and leans, so no derivative or smoothing starts from zero.
    void Seed(double steeringAngle, double yawRate, double latG, double loadTransfer) {
        m_prevSteeringAngle = steeringAngle;
        m_prevYawRate = yawRate;
        m_yawRateSeeded = true;
        m_smoothedLatG = latG;
        m_smoothedLoadTransfer = loadTransfer;
        m_steeringVelocity = 0.0;
    }
    // A change of allowed: the steering velocity and the lateral smoothing start from rest.
    void ResetMotion() {
        m_steeringVelocity = 0.0;
        m_smoothedLatG = 0.0;
    }
    // A new car: the yaw derivatives seed again from its first sample.
    void ForgetSeeding() {
        m_yawRateSeeded = false;
        m_yawAccelDerivedSeeded = false;
    }

    double m_smoothedLatG = 0.0;          // seeded by the force computation
    double m_smoothedLoadTransfer = 0.0;  // seeded by the force computation
    double m_kerbTimer = 0.0;             // s
    double m_prevYawRate = 0.0;
    bool m_yawRateSeeded = false;
    double m_yawAccelDerived = 0.0;  // smoothed derived yaw acceleration
    bool m_yawAccelDerivedSeeded = false;
    double m_prevYawAccelDerived = 0.0;
    double m_smoothedYawAccel = 0.0;  // standard yaw kick's input
    double m_unloadedKickLevel = 0.0;
    double m_powerKickLevel = 0.0;
    double m_prevSteeringAngle = 0.0;  // rad
    double m_steeringVelocity = 0.0;   // rad/s, also read by the soft lock

    // The last call's kick candidates before the choice and the speed gate, for diagnostics.
    double m_yawKickStandard = 0.0;
    double m_yawKickUnloaded = 0.0;
    double m_yawKickPower = 0.0;

private:
    // The derived yaw acceleration, its smoothed value and the yaw jerk of this call.
    struct YawMotion {
        double derived = 0.0;
        double smoothed = 0.0;
        double jerk = 0.0;
    };
    void ApplySeatOfPants(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    void ApplyRearAligningTorque(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                 EffectContext& ctx);
    double KerbRejection(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, double dt);
    YawMotion UpdateYawMotion(double yawRate, double dt);
    void ApplyYawKicks(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    double UnloadedKick(const FfbSettings& s, const EffectInputs& in, const EffectContext& ctx, const YawMotion& yaw);
    double PowerKick(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, const YawMotion& yaw,
                     double dt);
};
