#pragma once
// Vibration textures: ABS pulse, lockup, wheelspin (with the structural lightening), slide,
// scrub drag, road texture and bottoming crunch. Each oscillator keeps its own phase so the
// vibration stays continuous from sample to sample. The previous per-wheel values they compare
// against are kept by the force computation (FFBEngine::m_prev*).
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `effects`.
struct VehicleTelemetry;
struct EffectContext;
class FFBEngine;

class VibrationTextures {
public:
    // Fixed values without a setting.
    static constexpr bool kBottomingEnabled = true;
    static constexpr double kBottomingGain = 1.0;
    static constexpr double kRoadFallbackScale = 0.05;

    void ApplyAbsPulse(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    void ApplyLockupVibration(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    // Writes spin_vibration and spin_torque_scale.
    void ApplyWheelSpin(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    void ApplySlideTexture(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    void ApplyScrubDrag(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    void ApplyRoadTexture(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);
    void ApplyBottoming(FFBEngine& engine, const VehicleTelemetry& copy, EffectContext& ctx);

    // Radians, 0..2*pi; advance only while their effect fires.
    double m_lockupPhase = 0.0;
    double m_spinPhase = 0.0;
    double m_slidePhase = 0.0;
    double m_absPhase = 0.0;
    double m_bottomingPhase = 0.0;
};
