#pragma once
// The sum-and-shaping stage: the components of one call become one force at the wheel. No state.
#include "ffb/EffectContext.h"

// What the sum scales the components by.
struct SumScales {
    double structural_mult = 1.0;  // the normalization's structural multiplier
    double rim_target_nm = 10.0;   // target_rim_nm, held at 1 Nm or more
    double wheel_nm = 1.0;         // wheelbase_max_nm, held at 1 Nm or more
    double vibration_gain = 1.0;
    double gain = 1.0;
};

// While FFB is not allowed only the soft lock keeps acting, so the wheel keeps its end stop.
void MuteAllButSoftLock(EffectContext& ctx);

// Structural forces (the base component, SoP, rear torque, yaw, gyro, scrub) mapped onto the rim
// target, lightened while the rear spins; textures by the wheel's own torque, most of them scaled
// by the vibration gain; the whole times the gain.
double SumForce(double baseComponent, const EffectContext& ctx, const SumScales& k);

// Lifts a force below `minForce` to it, keeping its sign, so the wheel's own friction does not eat
// it; a force of 0.0001 or less stays (no direction to lift it in).
double ApplyMinimumForce(double force, double minForce);
