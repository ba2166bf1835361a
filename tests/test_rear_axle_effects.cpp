// Rear-axle effects: SoP and load transfer, oversteer boost, rear aligning torque with kerb
// rejection, the three yaw kicks, and gyro damping.
#include <gtest/gtest.h>

#include <cmath>

#include "ffb/FFBEngine.h"
#include "ffb/RearAxleEffects.h"
#include "game/SharedMemoryLayout.h"
#include "support/EngineTestAccess.h"
#include "support/LoggedEngine.h"

namespace {

// One step of the 400 Hz loop, in seconds. The yaw ramps, filter expectations and step counts
// below are all worked out from it.
constexpr double kDt = 0.0025;

// Drives RearAxleEffects directly, without the engine around it. Settings, telemetry and inputs
// are plain members a test edits between calls, while `rear` carries filters, timers and yaw
// history from one call to the next. Each test gets a new fixture, but cases looped inside a test
// share `rear` unless they assign a fresh one.
struct RearFixture : ::testing::Test {
    FfbSettings s;
    VehicleTelemetry t{};
    EffectInputs in;
    RearAxleEffects rear;

    RearFixture() {
        // Wheel loads equal the static loads, so the default state has no lateral transfer and a
        // fully loaded rear axle.
        for (auto& w : t.mWheel) w.mTireLoad = 4000.0;
        in.rear_static_load = 4000.0;
        in.front_static_load = 4000.0;
    }
    // Only builds the context and does not advance the effects, so a test can change grip, load or
    // flags before it calls Apply itself.
    EffectContext Ctx(double speed, double gate = 1.0) const {
        EffectContext c;
        c.dt = kDt;
        c.speed = speed;
        c.velocity_z = speed;
        c.speed_gate = gate;
        c.front_grip = 1.0;
        c.rear_load = 4000.0;
        c.front_load = 4000.0;
        return c;
    }
    // Each call moves the filters and timers in `rear` on by one kDt, so even a call made just to
    // read a value counts as a step.
    EffectContext Step(double speed, double gate = 1.0) {
        EffectContext c = Ctx(speed, gate);
        rear.Apply(s, t, in, c);
        return c;
    }
    // Yaw rate ramping at `yawAccel` rad/s^2 for `calls` calls; returns the last context.
    EffectContext Yaw(double yawAccel, int calls, double speed) {
        EffectContext c;
        for (int i = 0; i < calls; ++i) {
            // Raised before the step, so each call sees the same difference: at 3 rad/s^2 that is
            // 0.0075 rad/s. The yaw rate stays in `t` afterwards.
            t.mLocalAngularVelocity[1] += yawAccel * kDt;
            c = Step(speed);
        }
        return c;
    }
};

}  // namespace

TEST(LoadTransferShape, Curves) {
    struct Case {
        int transform;
        double t, expected;
    };
    // Transform 1 agrees with 1.5t - 0.5t^3 (0.75 - 0.0625 = 0.6875) and transform 2 with 2t -
    // t|t| (1 - 0.25 = 0.75). Negative inputs mirror the positive ones, so left and right
    // transfers feel the same.
    const Case cases[] = {
        {0, 0.5, 0.5},    {1, 1.0, 1.0}, {1, 0.5, 0.6875}, {1, -0.5, -0.6875}, {2, 0.5, 0.75},
        {2, -0.5, -0.75}, {2, 1.0, 1.0}, {3, 0.5, 0.625},  {3, -1.0, -1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ShapeLoadTransfer(c.transform, c.t), c.expected, 1e-12) << c.transform << " " << c.t;
    // (6000 - 2000) / 8000: right side minus left side, over the total.
    EXPECT_DOUBLE_EQ(LateralLoadTransfer(1000, 3000, 1000, 3000), 0.5);
    EXPECT_DOUBLE_EQ(LateralLoadTransfer(0.2, 0.2, 0.2, 0.2), 0.0);  // nothing carried: no division
}

TEST_F(RearFixture, SopAndLateralLoadFollowTheirInputsAndTheSpeedGate) {
    s.sop = 1.0f;
    s.sop_scale = 2.0f;
    s.lateral_load_effect = 1.5f;
    s.rear_align_effect = 1.0f;
    in.rear_slip_angle = 0.05;
    t.mLocalAcceleration[0] = 9.81;  // 1 G
    t.mWheel[1].mTireLoad = t.mWheel[3].mTireLoad = 6000.0;
    t.mWheel[0].mTireLoad = t.mWheel[2].mTireLoad = 2000.0;  // transfer 0.5 to the right
    // The gate of 0.25 tells gated outputs from ungated ones: sop_base stays at 2.0, while
    // sop_force becomes 0.5 and lateral_load 0.375.
    EffectContext c = Step(20.0, 0.25);
    EXPECT_NEAR(c.sop_base, 2.0, 1e-9);  // not gated
    EXPECT_NEAR(c.sop_force, 2.0 * 0.25, 1e-9);
    EXPECT_NEAR(c.lateral_load, 1.5 * 0.5 * 2.0 * 0.25, 1e-9);
    // The lateral force itself is reported ungated; the gate enters only with the torque.
    EXPECT_NEAR(c.rear_torque, -0.001 * c.rear_lateral_force * 0.25, 1e-12);

    // With approximated loads in use, the suspension-based values decide the transfer.
    in.approx_front_load = {1000, 3000, 0, 0};
    // Both arrays are indexed by wheel, so the front pair fills elements 0 and 1 and the rear pair
    // elements 2 and 3.
    in.approx_rear_load = {0, 0, 1000, 3000};
    t.mWheel[1].mTireLoad = t.mWheel[3].mTireLoad = 2000.0;  // the game's own loads say "left"
    EffectContext f = Ctx(20.0);
    f.tire_load_fallback = 1;
    rear.Apply(s, t, in, f);
    // The approximated loads give (6000 - 2000) / 8000 = 0.5. The four wheel loads, now 2000 each,
    // would give 0.
    EXPECT_NEAR(rear.m_smoothedLoadTransfer, 0.5, 1e-9);

    // A 5 G limit on the SoP input.
    t.mLocalAcceleration[0] = -200.0;
    // -200 m/s^2 is about -20.4 G, cut to -5 before sop_scale doubles it.
    EXPECT_NEAR(Step(20.0).sop_base, -5.0 * 2.0, 1e-9);
}

TEST_F(RearFixture, SopSmoothingLagsTheInput) {
    s.sop = 1.0f;
    s.sop_smoothing_factor = 0.5f;  // tau 0.05 s
    t.mLocalAcceleration[0] = 9.81;
    EffectContext c = Step(20.0);
    // The filter starts at 0, so one step covers 0.0025 / 0.0525, about 4.8 % of the 1 G input.
    EXPECT_NEAR(c.sop_base, kDt / (0.05 + kDt), 1e-9);
}

TEST_F(RearFixture, OversteerBoostOnlyWhenTheRearLetsGoFirstAndNotWithSlopeDetection) {
    s.sop = 1.0f;
    s.oversteer_boost = 1.0f;
    t.mLocalAcceleration[0] = 9.81;
    struct Case {
        double front, rear;
        bool slope;
        double factor;
    };
    const Case cases[] = {
        {1.0, 0.5, false, 2.0},  // 1 + 2 * 1 * 0.5
        {0.5, 1.0, false, 1.0},  // front gone first: understeer, no boost
        {1.0, 0.5, true, 1.0},
    };
    for (const Case& k : cases) {
        s.slope_detection_enabled = k.slope;
        in.rear_grip = k.rear;
        EffectContext c = Ctx(20.0);
        // Front grip comes in through the context and rear grip through the inputs; Apply copies
        // the latter to the context.
        c.front_grip = k.front;
        rear.Apply(s, t, in, c);
        EXPECT_DOUBLE_EQ(c.rear_grip, k.rear);
        // Compared with this step's own sop_base, so the boost factor is checked apart from the
        // SoP input.
        EXPECT_NEAR(c.sop_force, c.sop_base * k.factor, 1e-9) << k.front << " " << k.rear << " " << k.slope;
    }
    in.rear_grip_fallback = true;
    EXPECT_EQ(Step(20.0).rear_grip_fallback, 1);
}

TEST_F(RearFixture, RearAligningTorqueCountersTheSlipAndSaturates) {
    s.rear_align_effect = 1.0f;
    in.rear_slip_angle = 0.05;
    EffectContext c = Step(20.0);
    // tanh(0.495) is about 0.458, which gives a force near 2750 and a torque near -2.75.
    const double expected = 4000.0 * std::tanh(0.05 / 0.101) * 0.1 * 15.0;
    EXPECT_NEAR(c.rear_lateral_force, expected, 1e-3);  // float setting
    EXPECT_NEAR(c.rear_torque, -0.001 * c.rear_lateral_force, 1e-12);

    // The load is capped at 1.5 times the static rear load, the force at 6000 either way.
    in.rear_slip_angle = -5.0;
    s.optimal_slip_angle = 1.0f;
    EffectContext big = Ctx(20.0);
    big.rear_load = 1e6;
    // Raised together with the rear load so that the load cap, now 1.5e6, does not act and the
    // force limit alone decides the result.
    in.rear_static_load = 1e6;
    rear.Apply(s, t, in, big);
    EXPECT_DOUBLE_EQ(big.rear_lateral_force, -6000.0);
    EXPECT_NEAR(big.rear_torque, 6.0, 1e-9);
}

TEST_F(RearFixture, KerbStrikeMutesRearTorqueUntilATenthOfASecondAfterLeaving) {
    s.rear_align_effect = 1.0f;
    s.kerb_strike_rejection = 0.75f;
    in.rear_slip_angle = 0.05;
    const double full = Step(20.0).rear_torque;
    ASSERT_NE(full, 0.0);

    // One rear wheel on surface type 5 is enough to mute the torque of the whole axle.
    t.mWheel[3].mSurfaceType = 5;
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(Step(20.0).rear_torque, 0.25 * full, 1e-12);
    t.mWheel[3].mSurfaceType = 0;
    // Counts the muted steps after leaving: 0.1 / 0.0025 = 40. The step that ends the loop already
    // has full torque and is not counted; the limit of 100 keeps a torque that never recovers from
    // hanging the test.
    int muted = 0;
    while (std::fabs(Step(20.0).rear_torque - 0.25 * full) < 1e-12 && muted < 100) ++muted;
    EXPECT_GE(muted, 39);  // 0.1 s at 400 Hz, give or take the last step's rounding
    EXPECT_LE(muted, 40);
    EXPECT_NEAR(Step(20.0).rear_torque, full, 1e-12);
}

TEST_F(RearFixture, KerbFromTheDeflectionRateOnlyWhileThatChannelIsReported) {
    s.rear_align_effect = 1.0f;
    s.kerb_strike_rejection = 1.0f;
    in.rear_slip_angle = 0.05;
    t.mWheel[2].mVerticalTireDeflection = 0.01;  // 4 m/s against the previous value of 0
    EXPECT_DOUBLE_EQ(Step(20.0).rear_torque, 0.0);

    // A new state is needed for two reasons: the mute from the step above would still be running,
    // and the deflection must jump from 0 again to give the same 4 m/s.
    RearAxleEffects fresh;
    rear = fresh;
    in.vertical_deflection_reported = false;
    EXPECT_NE(Step(20.0).rear_torque, 0.0);

    rear = fresh;
    s.kerb_strike_rejection = 0.0f;  // rejection off: surface 5 changes nothing
    in.vertical_deflection_reported = true;
    t.mWheel[2].mSurfaceType = 5;
    EXPECT_NE(Step(20.0).rear_torque, 0.0);
}

TEST_F(RearFixture, StandardYawKickOpposesYawAccelerationOnlyAtSpeed) {
    s.sop_yaw_gain = 1.0f;
    s.yaw_kick_threshold = 1.0f;
    // 3 rad/s^2 against a threshold of 1: kick -(3 - 1) * 5 = -10 once the smoothing settles.
    struct Case {
        double speed;
        double expected;
    };
    // The speed limit is inclusive: 5.0 m/s already gives the full kick, 4.99 gives none.
    const Case cases[] = {{4.99, 0.0}, {5.0, -10.0}, {30.0, -10.0}};
    for (const Case& k : cases) {
        // The effects and the yaw rate go back together, so that a case does not begin with a jump
        // left over from the one before.
        rear = RearAxleEffects{};
        t.mLocalAngularVelocity[1] = 0.0;
        EXPECT_NEAR(Yaw(3.0, 40, k.speed).yaw_kick, k.expected, 1e-6) << k.speed;
    }
    rear = RearAxleEffects{};
    // The yaw rate is left at about 0.3 rad/s by the last case (40 steps of 0.0075) and runs back
    // towards 0 here.
    EXPECT_NEAR(Yaw(-3.0, 40, 30.0).yaw_kick, 10.0, 1e-6);
    rear = RearAxleEffects{};
    EXPECT_DOUBLE_EQ(Yaw(0.9, 40, 30.0).yaw_kick, 0.0);  // below the threshold
}

TEST_F(RearFixture, UnloadedKickNeedsALightRearAxle) {
    // With the standard kick at zero gain, it cannot win over the kick under test.
    s.sop_yaw_gain = 0.0f;
    s.unloaded_yaw_gain = 1.0f;
    s.unloaded_yaw_threshold = 0.2f;
    s.unloaded_yaw_punch = 0.0f;
    // Full rear load: no kick, however fast the car rotates.
    EXPECT_DOUBLE_EQ(Yaw(5.0, 80, 30.0).yaw_kick, 0.0);

    // Half the static load at the rear: level 0.5, kick grows with the rotation.
    rear = RearAxleEffects{};
    EffectContext c;
    // Written out because Yaw() always uses the full rear load from Ctx(). 200 steps are half a
    // second, enough for the smoothed level to settle.
    for (int i = 0; i < 200; ++i) {
        t.mLocalAngularVelocity[1] += 5.0 * kDt;
        c = Ctx(30.0);
        c.rear_load = 2000.0;
        rear.Apply(s, t, in, c);
    }
    EXPECT_NEAR(rear.m_unloadedKickLevel, 0.5, 1e-3);
    // e = 5 - 0.2 = 4.8: (0.48)^0.5 * 10 * -1 * 5 * 0.5
    EXPECT_NEAR(c.yaw_kick, -std::sqrt(0.48) * 10.0 * 5.0 * 0.5, 1e-2);

    // Below 5 m/s: nothing.
    c = Ctx(4.0);
    // The axle is kept light, so the low speed is the only reason left for a zero kick.
    c.rear_load = 2000.0;
    rear.Apply(s, t, in, c);
    EXPECT_DOUBLE_EQ(c.yaw_kick, 0.0);
}

TEST_F(RearFixture, PowerKickNeedsThrottleAndRearWheelspin) {
    s.sop_yaw_gain = 0.0f;
    s.power_yaw_gain = 1.0f;
    s.power_yaw_punch = 0.0f;
    struct Case {
        double throttle, slip;
        bool kicks;
    };
    const Case cases[] = {
        {1.0, 0.3, true},
        {0.0, 0.3, false},
        {1.0, 0.04, false},  // below half the threshold
        {1.0, -0.3, false},  // a locking wheel is no wheelspin
    };
    for (const Case& k : cases) {
        rear = RearAxleEffects{};
        t.mLocalAngularVelocity[1] = 0.0;
        t.mThrottleRaw = k.throttle;
        // Slip on a single rear wheel is enough to trigger the kick.
        in.slip_ratio = {0, 0, k.slip, 0};
        // The rotation is positive in every case, so a kick that opposes it is negative.
        const double kick = Yaw(5.0, 100, 30.0).yaw_kick;
        if (k.kicks)
            EXPECT_LT(kick, -1.0) << k.throttle << " " << k.slip;
        else
            EXPECT_DOUBLE_EQ(kick, 0.0) << k.throttle << " " << k.slip;
    }
}

TEST_F(RearFixture, TheStrongestKickWinsAndIsGated) {
    s.sop_yaw_gain = 0.1f;    // standard: -(5) * 5 * 0.1 = -2.5
    s.power_yaw_gain = 1.0f;  // power: much stronger
    s.power_yaw_punch = 0.0f;
    t.mThrottleRaw = 1.0;
    in.slip_ratio = {0, 0, 0.3, 0.3};
    Yaw(5.0, 100, 30.0);
    ASSERT_NEAR(rear.m_yawKickStandard, -2.5, 1e-6);
    ASSERT_LT(rear.m_yawKickPower, -2.5);
    // Continues the ramp by one step, so the acceleration stays at 5 rad/s^2 while the gate
    // changes to 0.5.
    t.mLocalAngularVelocity[1] += 5.0 * kDt;
    EffectContext c = Step(30.0, 0.5);
    // The member keeps the ungated kick, and only the context value is gated. Kicks are not
    // summed: the weaker standard one leaves no trace.
    EXPECT_DOUBLE_EQ(c.yaw_kick, rear.m_yawKickPower * 0.5);
}

TEST_F(RearFixture, ResetForgetsTheYawHistory) {
    s.sop_yaw_gain = 1.0f;
    Yaw(3.0, 40, 30.0);
    rear.ResetYawState();
    // A yaw rate far from the one before the reset must not read as a huge acceleration.
    t.mLocalAngularVelocity[1] = 2.0;
    // Against the old rate of about 0.3 rad/s this step would read as 1.7 / 0.0025 = 680 rad/s^2.
    // After the reset, the first rate only becomes the new starting point.
    EXPECT_DOUBLE_EQ(Step(30.0).yaw_kick, 0.0);
    EXPECT_DOUBLE_EQ(rear.m_unloadedKickLevel, 0.0);
}

TEST(GyroDamping, SteeringRangeFallsBackToRestThen540Degrees) {
    // Static, so that the lambda below can read it without capturing anything.
    static float restDeg = 0.0f;
    EngineServices services = LoggedEngineServices();
    services.steer_lock_deg = [](void*) { return restDeg; };
    FFBEngine engine{services};
    engine.SettingsForTest().gyro_gain = 1.0f;
    VehicleTelemetry t{};
    struct Case {
        float game;
        bool rest;
        float restDeg;
        double range;
    };
    // The order of choice is a positive range from the game, then the REST value if enabled and
    // positive, then 540 degrees. 900 degrees are about 15.7 rad.
    const Case cases[] = {
        {7.0f, true, 900.0f, 7.0f},
        {0.0f, true, 900.0f, 900.0 * 0.017453292},
        {0.0f, false, 900.0f, 9.4247},  // REST fallback disabled: 540 degrees
        {-1.0f, true, 0.0f, 9.4247},
    };
    for (const Case& c : cases) {
        EngineTestAccess::m_rear(engine) = RearAxleEffects{};
        engine.SettingsForTest().rest_api_fallback_enabled = c.rest;
        restDeg = c.restDeg;
        t.mPhysicalSteeringWheelRange = c.game;
        t.mSteeringRaw = 0.5;
        EffectContext ctx;
        ctx.dt = kDt;
        ctx.speed = 10.0;
        EffectInputs in;
        // The engine picks the range; ApplyGyro only uses what it finds in the inputs.
        in.steering_range_rad = engine.SteeringRangeRad(t);
        EngineTestAccess::m_rear(engine).ApplyGyro(engine.Settings(), t, in, ctx);
        // Half of the range is lock to one side, and raw steering of 0.5 is half of that, hence a
        // quarter: 7.0 gives 1.75 rad.
        EXPECT_NEAR(EngineTestAccess::m_rear(engine).m_prevSteeringAngle, c.range * 0.25, 1e-6)
            << c.game << " " << c.rest;
        EXPECT_LT(ctx.gyro_damping, 0.0);  // against the wheel turning right
    }
}

TEST(GyroDamping, OpposesSteeringVelocityScaledBySpeed) {
    FfbSettings s;
    s.gyro_gain = 1.0f;
    VehicleTelemetry t{};
    EffectInputs in;
    in.steering_range_rad = 9.4247;
    RearAxleEffects gyro;
    EffectContext c;
    c.dt = kDt;
    c.speed = 20.0;
    t.mSteeringRaw = 0.01;
    // The return value is the factor that scales the velocity below, 2.0 at 20 m/s.
    EXPECT_DOUBLE_EQ(gyro.ApplyGyro(s, t, in, c), 2.0);
    // A zero smoothing setting still filters with the 0.0001 s floor.
    const double velocity = 9.4247 * 0.5 * 0.01 / kDt * (kDt / (0.0001 + kDt));
    // The wheel moves 0.047 rad in one step, about 18.85 rad/s, of which the filter passes 0.0025
    // / 0.0026, so about 18.1.
    EXPECT_NEAR(gyro.m_steeringVelocity, velocity, 1e-9);
    EXPECT_NEAR(c.gyro_damping, -velocity * 2.0, 1e-9);

    // Steering held: the velocity decays, and so does the damping.
    gyro.ApplyGyro(s, t, in, c);
    // With no new movement, one step keeps 0.0001 / 0.0026 of the velocity, about 4 %, well under
    // the 10 % allowed.
    EXPECT_LT(std::fabs(c.gyro_damping), 0.1 * velocity * 2.0);
}
