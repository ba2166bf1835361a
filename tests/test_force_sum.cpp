// The sum of one call's components: which are mapped onto the rim target, which are scaled by the
// vibration gain, and what the mute leaves.
#include <gtest/gtest.h>

#include "ffb/ForceSum.h"

namespace {
// Rim target 10 Nm on a 20 Nm wheel with the normalization at 0.5: a structural newton-metre
// becomes 10 / 20 * 0.5 = 0.25 of full scale, a texture one 1 / 20; then gain 0.8.
SumScales Scales() {
    SumScales k;
    k.structural_mult = 0.5;
    k.rim_target_nm = 10.0;
    k.wheel_nm = 20.0;
    // Kept away from 1 so that the vibration group and the texture group give different results.
    k.vibration_gain = 2.0;
    k.gain = 0.8;
    return k;
}
}  // namespace

TEST(ForceSum, EachComponentIsScaledByItsGroup) {
    struct Case {
        const char* name;
        double EffectContext::*field;
        double expected;  // for 1 Nm of the component
    };
    // With these scales 1 Nm comes out as 0.2 for structural, 0.08 for vibration and 0.04 for
    // texture, so a component put in the wrong group misses its expected value clearly.
    const double structural = 0.25 * 0.8;
    const double vibration = 2.0 / 20.0 * 0.8;
    const double texture = 1.0 / 20.0 * 0.8;
    const Case cases[] = {
        {"sop", &EffectContext::sop_force, structural},
        {"lateral load", &EffectContext::lateral_load, structural},
        {"rear torque", &EffectContext::rear_torque, structural},
        {"yaw kick", &EffectContext::yaw_kick, structural},
        {"gyro", &EffectContext::gyro_damping, structural},
        {"scrub", &EffectContext::scrub_drag, structural},
        {"slide", &EffectContext::slide_texture, vibration},
        {"road", &EffectContext::road_texture, vibration},
        {"spin", &EffectContext::spin_vibration, vibration},
        {"bottoming", &EffectContext::bottoming_crunch, vibration},
        {"lockup", &EffectContext::lockup_vibration, texture},
        {"abs", &EffectContext::abs_pulse, texture},
        {"soft lock", &EffectContext::soft_lock, texture},
    };
    for (const Case& c : cases) {
        // A fresh context for each row leaves one component set at a time. The expected values
        // need a default context that adds nothing and does not scale the structural forces.
        EffectContext ctx;
        ctx.*c.field = 1.0;
        EXPECT_NEAR(SumForce(0.0, ctx, Scales()), c.expected, 1e-12) << c.name;
        ctx.*c.field = -1.0;
        EXPECT_NEAR(SumForce(0.0, ctx, Scales()), -c.expected, 1e-12) << c.name;
    }
    EffectContext none;
    // The base force is an argument of its own, not a context field, yet it is scaled like the
    // structural group.
    EXPECT_NEAR(SumForce(1.0, none, Scales()), structural, 1e-12);  // the base component
}

TEST(ForceSum, WheelspinLightensOnlyTheStructuralForces) {
    EffectContext ctx;
    ctx.spin_torque_scale = 0.5;
    ctx.sop_force = 4.0;
    ctx.road_texture = 1.0;
    // Structural: 4 * 0.5 * 0.25 = 0.5. Road: 2 / 20 = 0.1. Together, times the gain, 0.48; if the
    // road texture were halved too, it would be 0.44.
    EXPECT_NEAR(SumForce(0.0, ctx, Scales()), (4.0 * 0.5 * 0.25 + 2.0 / 20.0) * 0.8, 1e-12);
}

TEST(ForceSum, MuteLeavesTheSoftLockAlone) {
    EffectContext ctx;
    for (double EffectContext::*f :
         {&EffectContext::sop_force, &EffectContext::lateral_load, &EffectContext::rear_torque,
          &EffectContext::yaw_kick, &EffectContext::gyro_damping, &EffectContext::scrub_drag,
          &EffectContext::road_texture, &EffectContext::slide_texture, &EffectContext::lockup_vibration,
          &EffectContext::spin_vibration, &EffectContext::bottoming_crunch, &EffectContext::abs_pulse})
        ctx.*f = 3.0;
    // Differs from the 3.0 of the others. Any one of them left unmuted would add at least 3 * 0.04
    // = 0.12 to the expected 0.2.
    ctx.soft_lock = 5.0;
    MuteAllButSoftLock(ctx);
    EXPECT_NEAR(SumForce(0.0, ctx, Scales()), 5.0 / 20.0 * 0.8, 1e-12);
}

TEST(ForceSum, MinimumForceLiftsWithTheSign) {
    struct Case {
        double force, expected;
    };
    // 0.02 is raised to the 0.05 minimum, and 0.3 is already above it. Zero and the tiny 0.00005
    // pass unchanged, so a wheel at rest is not pushed by noise around zero.
    const Case cases[] = {{0.02, 0.05}, {-0.02, -0.05}, {0.00005, 0.00005}, {0.3, 0.3}, {-0.3, -0.3}, {0.0, 0.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ApplyMinimumForce(c.force, 0.05), c.expected) << c.force;
}
