/*
 * Reduces one call's effect components to a single wheel force through muting, summing and a
 * minimum lift.
 */
#include "ffb/ForceSum.h"

#include <cmath>

// The base component is not part of the context, so silencing it is up to the caller.
void MuteAllButSoftLock(EffectContext& ctx) {
    ctx.sop_force = ctx.lateral_load = ctx.rear_torque = ctx.yaw_kick = 0.0;
    ctx.gyro_damping = ctx.scrub_drag = 0.0;
    ctx.road_texture = ctx.slide_texture = ctx.lockup_vibration = 0.0;
    ctx.spin_vibration = ctx.bottoming_crunch = ctx.abs_pulse = 0.0;
}

double SumForce(double baseComponent, const EffectContext& ctx, const SumScales& k) {
    // A 10 Nm sum with multiplier 0.05, rim target 10 and wheel 20 gives 10 * 0.05 * 0.5 = 0.25.
    const double structural = (baseComponent + ctx.sop_force + ctx.lateral_load + ctx.rear_torque + ctx.yaw_kick +
                               ctx.gyro_damping + ctx.scrub_drag) *
                              ctx.spin_torque_scale * k.structural_mult * (k.rim_target_nm / k.wheel_nm);
    const double textures = ((ctx.slide_texture + ctx.road_texture + ctx.spin_vibration + ctx.bottoming_crunch) *
                                 k.vibration_gain +
                             ctx.lockup_vibration + ctx.abs_pulse + ctx.soft_lock) /
                            k.wheel_nm;
    return (structural + textures) * k.gain;
}

double ApplyMinimumForce(double force, double minForce) {
    const double af = std::fabs(force);
    // With minForce 0.05, -0.02 becomes -0.05.
    if (af > 0.0001 && af < minForce) return force > 0.0 ? minForce : -minForce;
    return force;
}
