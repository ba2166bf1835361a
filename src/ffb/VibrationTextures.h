#pragma once
// The small, fast vibrations: ABS pulse, lockup, wheelspin (with the lightening of the structural
// forces), slide, scrub drag, road texture and bottoming. Each oscillator keeps its own phase that
// advances only while its effect fires, so a vibration resumes where it stopped and never jumps.
#include "ffb/EffectContext.h"
#include "ffb/EffectInputs.h"
#include "settings/Settings.h"

struct VehicleTelemetry;

// phase := (phase + f·dt·2π) mod 2π
void AdvancePhase(double& phase, double frequencyHz, double dt);

class VibrationTextures {
public:
    // The update steps; each reads only the settings, the copy and the inputs the engine gathered
    // (previous wheel values, static loads, per-wheel slip and approximated loads). The wheel-spin
    // step writes spin_vibration and spin_torque_scale.
    void ApplyAbsPulse(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    void ApplyLockupVibration(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                              EffectContext& ctx);
    void ApplyWheelSpin(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    void ApplySlideTexture(const FfbSettings& s, const VehicleTelemetry& t, EffectContext& ctx);
    void ApplyScrubDrag(const FfbSettings& s, const VehicleTelemetry& t, EffectContext& ctx);
    void ApplyRoadTexture(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);
    void ApplyBottoming(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);

    // ABS, lockup, spin, slide, scrub drag, road and bottoming, in the force computation's order.
    void ApplyAll(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in, EffectContext& ctx);

    double m_lockupPhase = 0.0;
    double m_spinPhase = 0.0;
    double m_slidePhase = 0.0;
    double m_absPhase = 0.0;
    double m_bottomingPhase = 0.0;

    // Fixed values without a setting: bottoming is always on at unit gain; the road texture's
    // fallback factor (the road_fallback_scale setting is stored but not read).
    static constexpr bool kBottomingEnabled = true;
    static constexpr double kBottomingGain = 1.0;
    static constexpr double kRoadFallbackScale = 0.05;
};
