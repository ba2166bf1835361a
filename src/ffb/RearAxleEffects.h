#pragma once
// Rear-axle and yaw effects: seat-of-pants lateral force, lateral load transfer, oversteer boost,
// rear aligning torque with kerb-strike rejection, the three yaw kicks (yaw acceleration,
// unloaded rear axle, power oversteer) and gyroscopic damping. Components are Nm at the
// steering shaft, before the wheel scaling.
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `effects`.
#include <cstdint>

struct VehicleTelemetry;
struct EffectContext;
class FFBEngine;

class RearAxleEffects {
public:
    // Writes sop_force, sop_base, lateral_load, rear_grip, rear_grip_fallback,
    // rear_lateral_force, rear_torque and yaw_kick.
    void ApplyRearAxleEffects(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    // Writes gyro_damping; updates the steering velocity the soft lock uses.
    void ApplyGyroDamping(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    // Clears the kerb timer and every yaw-kick state (FFB muted or unmuted).
    void ResetYawState();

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
    // Results of the rear grip evaluation.
    double m_rearSlipAngle = 0.0;
    double m_rearRawGrip = 0.0;
    std::uint8_t m_rearFallback = 0;
};
