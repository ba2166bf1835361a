#pragma once
// Soft lock: a stiff spring towards centre plus damping once the steering is beyond the car's
// full lock. The only component that still acts while FFB is not allowed, so the wheel keeps
// its end stop when the car is parked or in a menu.
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `effects`.
struct VehicleTelemetry;
struct EffectContext;
class FFBEngine;

class SoftLock {
public:
    // Writes soft_lock (Nm; 0 when disabled or within lock). Reads the steering velocity of
    // the gyro damping (RearAxleEffects::m_steeringVelocity).
    void ApplySoftLock(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);

    bool m_engaged = false;
    bool m_influenceReported = false;
};
