// Vibration textures: ABS pulse, lockup, wheelspin, slide, scrub drag, road and bottoming, and the
// continuity of their phases.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ffb/VibrationTextures.h"
#include "game/SharedMemoryLayout.h"

namespace {

// One call covers 2.5 ms, which is 400 calls per second. A 100 Hz vibration therefore advances by
// a quarter turn per call.
constexpr double kDt = 0.0025;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Phase advance of one call at frequency f.
double Step(double f) { return f * kDt * kTwoPi; }

// Each test gets fresh objects. The phases in tex live on from call to call within a test, so a
// test that expects exactly one step must start from phase 0.
struct TextureFixture : ::testing::Test {
    FfbSettings s;
    VehicleTelemetry t{};
    EffectInputs in;
    VibrationTextures tex;

    TextureFixture() {
        // The wheel loads equal the static loads, so factors based on load are neutral, and the
        // ride height is far from scraping. A test then changes only what it is about.
        for (auto& w : t.mWheel) {
            w.mTireLoad = 4000.0;
            w.mRideHeight = 0.05;
        }
        in.front_static_load = 4000.0;
        in.rear_static_load = 4000.0;
    }
    // A new context per call starts with its outputs at rest, so what a test reads afterwards
    // comes from that call alone. Speed gate and front grip of 1 leave the other effects unscaled,
    // but full grip silences the slide texture.
    EffectContext Ctx(double speed = 30.0) const {
        EffectContext c;
        c.dt = kDt;
        c.speed = speed;
        c.speed_gate = 1.0;
        c.front_grip = 1.0;
        return c;
    }
};

}  // namespace

TEST(Phase, AdvancesAndWraps) {
    double phase = 0.0;
    AdvancePhase(phase, 100.0, kDt);
    EXPECT_NEAR(phase, Step(100.0), 1e-12);
    // Each call adds 0.3425 of a turn, about 342 turns in all, so the phase has to wrap many times
    // and still end inside one turn.
    for (int i = 0; i < 1000; ++i) AdvancePhase(phase, 137.0, kDt);
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, kTwoPi);
}

TEST_F(TextureFixture, AbsPulseNeedsThePedalPastHalfAndAModulatedPressure) {
    s.abs_pulse_enabled = true;
    // Every wheel modulating; only one phase step per call, from the first wheel found.
    for (int w = 0; w < 4; ++w) t.mWheel[w].mBrakePressure = 0.5;
    struct Case {
        double pedal;
        double pressureChange;
        bool fires;
    };
    // The limit is a pressure change of 2 per second, which is 2 * 0.0025 = 0.005 per call. The
    // last two rows lie 10 percent below and above it, at 1.8 and 2.2 per second. The pedal must
    // be beyond 0.5, not at it.
    const Case cases[] = {
        {0.5, 0.5, false},  // exactly half: no
        {0.51, 0.5, true},
        {0.9, 2.0 * kDt * 0.9, false},  // 1.8 per second: too slow
        {0.9, 2.0 * kDt * 1.1, true},
    };
    for (const Case& c : cases) {
        // Reset for each row, because the check expects the phase after exactly one step.
        tex.m_absPhase = 0.0;
        t.mBrakeRaw = c.pedal;
        for (int w = 0; w < 4; ++w) in.prev_brake_pressure[w] = t.mWheel[w].mBrakePressure - c.pressureChange;
        EffectContext ctx = Ctx();
        tex.ApplyAbsPulse(s, t, in, ctx);
        if (c.fires) {
            // All four wheels modulate here. A step per wheel would run the pulse at four times
            // the set frequency.
            EXPECT_NEAR(tex.m_absPhase, Step(s.abs_freq), 1e-9) << c.pedal;
            EXPECT_NEAR(ctx.abs_pulse, std::sin(tex.m_absPhase) * s.abs_gain * 2.0, 1e-9);
        } else {
            EXPECT_EQ(tex.m_absPhase, 0.0) << c.pedal << " " << c.pressureChange;
            EXPECT_EQ(ctx.abs_pulse, 0.0);
        }
    }
    // A rear wheel alone decides just as well.
    for (int w = 0; w < 3; ++w) in.prev_brake_pressure[w] = t.mWheel[w].mBrakePressure;
    EffectContext ctx = Ctx();
    tex.ApplyAbsPulse(s, t, in, ctx);
    EXPECT_NE(ctx.abs_pulse, 0.0);
}

TEST_F(TextureFixture, FrontLockupVibratesWithSpeedAndBrakePressure) {
    t.mBrakeRaw = 0.8;
    t.mWheel[0].mBrakePressure = 0.8;
    // The rear wheels slip less than the front left one, so the lockup counts as a front one and
    // keeps the full frequency.
    in.slip_ratio = {-0.2, -0.02, -0.02, -0.02};
    EffectContext c = Ctx(30.0);
    c.brake_load_factor = 1.5;
    tex.ApplyLockupVibration(s, t, in, c);
    // At 30 m/s this is 55 Hz before scaling. The brake load factor of 1.5 goes into the strength
    // below and not into the frequency.
    const double f = (30.0 * 1.5 + 10.0) * s.lockup_freq_scale;
    EXPECT_NEAR(tex.m_lockupPhase, Step(f), 1e-9);
    // Severity 1 at 20 % slip (well past 5 %).
    EXPECT_NEAR(c.lockup_vibration, std::sin(tex.m_lockupPhase) * 0.8 * s.lockup_gain * 4.0 * 1.5, 1e-9);
}

TEST_F(TextureFixture, RearLockingFirstRumblesLowerAndStronger) {
    t.mBrakeRaw = 0.8;
    for (auto& w : t.mWheel) w.mBrakePressure = 0.8;
    // The rear left wheel slips far more than either front wheel, which selects the rear variant:
    // 55 * 0.3 = 16.5 Hz before scaling, with the rear boost on the strength.
    in.slip_ratio = {-0.01, -0.01, -0.3, -0.01};
    EffectContext c = Ctx(30.0);
    tex.ApplyLockupVibration(s, t, in, c);
    const double f = (30.0 * 1.5 + 10.0) * 0.3 * s.lockup_freq_scale;
    EXPECT_NEAR(tex.m_lockupPhase, Step(f), 1e-9);
    EXPECT_NEAR(c.lockup_vibration, std::sin(tex.m_lockupPhase) * 0.8 * 1.0 * s.lockup_gain * 4.0 * s.lockup_rear_boost,
                1e-9);
}

TEST_F(TextureFixture, LockupOnlyFromLockingWheels) {
    t.mBrakeRaw = 0.0;
    struct Case {
        const char* what;
        double slip;
        double pressure;
        bool vibrates;
    };
    // Slip is negative for a wheel that turns too slowly, so only negative values can be a lockup.
    // At 3 percent the wheel is between the start and the full limit, where a vibration needs the
    // prediction as well.
    const Case cases[] = {
        {"rolling", -0.005, 0.0, false},
        {"below full slip, no prediction", -0.03, 0.8, false},
        {"locked, pressure not reported", -0.8, 0.0, true},  // 0.5 stands in for the pressure
        {"wheelspin is no lockup", 0.8, 0.0, false},
    };
    for (const Case& k : cases) {
        tex.m_lockupPhase = 0.0;
        in.slip_ratio = {k.slip, 0.0, 0.0, 0.0};
        t.mWheel[0].mBrakePressure = k.pressure;
        EffectContext c = Ctx();
        tex.ApplyLockupVibration(s, t, in, c);
        EXPECT_EQ(c.lockup_vibration != 0.0, k.vibrates) << k.what;
    }
}

TEST_F(TextureFixture, PredictionStartsTheLockupEarlyUnlessABumpExplainsIt) {
    // An exponent of 1 makes the severity grow in proportion to the slip, so the expected value is
    // easy to work out.
    s.lockup_gamma = 1.0f;
    t.mBrakeRaw = 0.8;
    t.mLocalAcceleration[2] = -10.0;  // expected wheel deceleration 10 / 0.33 = 30 rad/s^2
    t.mWheel[0].mBrakePressure = 1.0;
    t.mWheel[0].mWheelRotation = 90.0;
    // The wheel goes from 90.5 to 90 rad/s in 2.5 ms, which is several times the deceleration that
    // the car's own braking explains.
    in.prev_wheel_rotation[0] = 90.0 + 200.0 * kDt;  // -200 rad/s^2: decelerating hard
    in.slip_ratio = {-0.03, 0.0, 0.0, 0.0};          // between start (1 %) and full (5 %)
    EffectContext c = Ctx();
    tex.ApplyLockupVibration(s, t, in, c);
    // Severity (3 - 1) / (5 - 1) = 0.5.
    EXPECT_NEAR(c.lockup_vibration, std::sin(tex.m_lockupPhase) * 1.0 * 0.5 * s.lockup_gain * 4.0, 1e-9);
    ASSERT_NE(c.lockup_vibration, 0.0);

    t.mWheel[0].mVerticalTireDeflection = 0.001;  // 0.4 m/s of deflection: a bump
    EffectContext bumped = Ctx();
    tex.ApplyLockupVibration(s, t, in, bumped);
    // The slip is still 3 percent. With the prediction ruled out that is below the full limit, so
    // nothing is left to cause a vibration.
    EXPECT_EQ(bumped.lockup_vibration, 0.0);
}

TEST_F(TextureFixture, WheelspinLightensTheSteeringAndVibrates) {
    t.mThrottleRaw = 1.0;
    struct Case {
        double slip;
        float gain;
        double scale;
    };
    const Case cases[] = {
        {0.7, 0.5f, 0.7},   // x = 0.5
        {0.2, 0.5f, 1.0},   // not past 0.2
        {0.3, 1.0f, 0.88},  // x = 0.2
        {2.0, 5.0f, 0.0},   // a large gain lightens fully but never reverses the force
    };
    for (const Case& k : cases) {
        s.spin_gain = k.gain;
        // The spinning wheel is the rear right one here and the rear left one further down, so
        // either rear wheel alone is enough.
        in.slip_ratio = {0.0, 0.0, 0.0, k.slip};
        EffectContext c = Ctx();
        tex.ApplyWheelSpin(s, t, in, c);
        EXPECT_NEAR(c.spin_torque_scale, k.scale, 1e-6) << k.slip << " " << k.gain;
    }
    s.spin_gain = 0.5f;
    in.slip_ratio = {0.0, 0.0, 0.7, 0.0};
    tex.m_spinPhase = 0.0;
    EffectContext c = Ctx(20.0);
    tex.ApplyWheelSpin(s, t, in, c);
    // Gives 20 * 0.7 * 2.5 + 10 = 45 Hz. The frequency follows the slip speed and is capped at 80
    // Hz.
    EXPECT_NEAR(tex.m_spinPhase, Step(std::min(20.0 * 0.7 * 2.5 + 10.0, 80.0)), 1e-9);
    // Rear load equal to the static front load: amplitude factor 4000 / 4001.
    EXPECT_NEAR(c.spin_vibration, std::sin(tex.m_spinPhase) * 0.5 * 2.5 * (4000.0 / 4001.0), 1e-9);

    // The slip of 0.7 from above is kept, so the throttle alone makes the difference.
    t.mThrottleRaw = 0.05;  // off throttle: nothing, however much the rear slips
    EffectContext off = Ctx();
    tex.ApplyWheelSpin(s, t, in, off);
    EXPECT_EQ(off.spin_vibration, 0.0);
    EXPECT_EQ(off.spin_torque_scale, 1.0);
}

TEST_F(TextureFixture, SlideTextureNeedsSlidingAndLostFrontGrip) {
    s.slide_enabled = true;
    for (auto& w : t.mWheel) w.mPatchVelocityLat = -3.0;
    EffectContext full = Ctx();
    full.front_grip = 1.0;
    tex.ApplySlideTexture(s, t, full);
    // The strength is scaled by the lost grip, 1 - 1 = 0 here, which silences the texture without
    // stopping its phase.
    EXPECT_EQ(full.slide_texture, 0.0);
    EXPECT_GT(tex.m_slidePhase, 0.0);  // the oscillator runs while sliding

    double lo = 0.0, hi = 0.0;
    // 400 calls are one second, or 25 full cycles at 25 Hz, enough to meet both ends of the wave.
    for (int i = 0; i < 400; ++i) {
        EffectContext c = Ctx();
        c.front_grip = 0.5;
        c.texture_load_factor = 1.2;
        tex.ApplySlideTexture(s, t, c);
        lo = std::min(lo, c.slide_texture);
        hi = std::max(hi, c.slide_texture);
    }
    // A sawtooth from -a to +a, sampled 16 times per cycle at 25 Hz.
    const double amplitude = s.slide_gain * 1.5 * 1.2 * 0.5;
    // Neighbouring samples of the sawtooth differ by 2a / 16 = 0.125a. The highest and the lowest
    // sample therefore lie within 0.125a of the peaks, which is why 0.85 is asked for and not the
    // full amplitude.
    EXPECT_GE(lo, -amplitude);
    EXPECT_LT(lo, -0.85 * amplitude);
    EXPECT_LE(hi, amplitude);
    EXPECT_GT(hi, 0.85 * amplitude);

    for (auto& w : t.mWheel) w.mPatchVelocityLat = 1.5;  // not more than 1.5 m/s
    const double phase = tex.m_slidePhase;
    EffectContext slow = Ctx();
    // No grip at all would give the strongest texture, so the zero below comes from the sliding
    // speed alone.
    slow.front_grip = 0.0;
    tex.ApplySlideTexture(s, t, slow);
    EXPECT_EQ(slow.slide_texture, 0.0);
    EXPECT_EQ(tex.m_slidePhase, phase);
}

TEST_F(TextureFixture, ScrubDragResistsTheScrubDirection) {
    s.scrub_drag_gain = 1.0f;
    struct Case {
        double v;
        double expected;
    };
    // The force has the opposite sign of the sideways speed. It is half of the full 5 at 0.25 m/s
    // and no more than 5 at 3 m/s. Close to standstill it is zero, which avoids a force that flips
    // with the sign of tiny speeds.
    const Case cases[] = {{0.25, -2.5}, {-0.25, 2.5}, {3.0, -5.0}, {0.0005, 0.0}};
    for (const Case& k : cases) {
        t.mWheel[0].mPatchVelocityLat = t.mWheel[1].mPatchVelocityLat = k.v;
        EffectContext c = Ctx();
        tex.ApplyScrubDrag(s, t, c);
        EXPECT_NEAR(c.scrub_drag, k.expected, 1e-9) << k.v;
    }
}

TEST_F(TextureFixture, RoadTextureFromDeflectionIsBoundedAndFallsBackWhenFrozen) {
    s.road_gain = 1.0f;
    // Deflection steps far beyond the per-call limit of 0.01 m on both wheels.
    t.mWheel[0].mVerticalTireDeflection = 0.5;
    t.mWheel[1].mVerticalTireDeflection = 0.5;
    EffectContext c = Ctx();
    c.texture_load_factor = 1.5;
    c.speed_gate = 0.8;
    tex.ApplyRoadTexture(s, t, in, c);
    // Each step of 0.5 m is cut to 0.01 m, and two wheels give the 0.02. With the load factor and
    // the speed gate the result is 1.2.
    EXPECT_NEAR(c.road_texture, 1.0 * 0.02 * 50.0 * 1.5 * 0.8, 1e-9);

    // Frozen deflection at speed: the vertical acceleration stands in.
    in.prev_vertical_deflection = {0.5, 0.5, 0.0, 0.0};
    in.vertical_accel = 3.0;
    in.prev_vertical_accel = 1.0;
    EffectContext frozen = Ctx(30.0);
    tex.ApplyRoadTexture(s, t, in, frozen);
    EXPECT_NEAR(frozen.road_texture, 2.0 * 0.05 * 50.0, 1e-9);

    // Below 5 m/s a still tyre is just a still tyre.
    EffectContext slow = Ctx(4.0);
    tex.ApplyRoadTexture(s, t, in, slow);
    EXPECT_EQ(slow.road_texture, 0.0);
}

TEST_F(TextureFixture, BottomingByRideHeightForceSpikeOrLoad) {
    struct Case {
        const char* what;
        int method;
        double rideHeight;
        double suspRate;
        double load;
        double amount;
    };
    // Scraping grows from 0 at 2 mm to 1 at 0 mm. The load check takes the root of what exceeds
    // 10000, so 14000 counts with 4000. For the spike, 700000 * 0.55 = 385000 gives (385000 -
    // 100000) / 200000 = 1.425, while 150000 * 0.55 = 82500 stays under 100000 and leaves the
    // decision to the load.
    const Case cases[] = {
        {"ride height at the limit", 0, 0.002, 0.0, 4000.0, 0.0},
        {"scraping", 0, 0.001, 0.0, 4000.0, 0.5},
        {"scraping beats the load check", 0, 0.0, 0.0, 20000.0, 1.0},
        {"load check", 0, 0.05, 0.0, 14000.0, std::sqrt(4000.0) * 0.05},
        {"force spike", 1, 0.0, 700000.0, 4000.0, (700000.0 * 0.55 - 100000.0) / 200000.0},
        {"spike too small, load check", 1, 0.0, 150000.0, 11000.0, std::sqrt(1000.0) * 0.05},
    };
    for (const Case& k : cases) {
        s.bottoming_method = k.method;
        t.mWheel[0].mRideHeight = k.rideHeight;
        // Ride height and force vary on the front left wheel and the load on the front right one,
        // so the checks must look at both front wheels.
        t.mWheel[1].mRideHeight = 0.05;
        t.mWheel[1].mTireLoad = k.load;
        // Built backwards from the wanted rate: dividing the difference to the previous 5000 by
        // the time step gives suspRate again.
        t.mWheel[0].mSuspForce = 5000.0 + k.suspRate * kDt;
        in.prev_front_susp_force = {5000.0, 5000.0};
        in.susp_force_ratio = 0.55;
        tex.m_bottomingPhase = 0.0;
        EffectContext c = Ctx();
        c.speed_gate = 0.5;
        tex.ApplyBottoming(s, t, in, c);
        if (k.amount == 0.0) {
            EXPECT_EQ(c.bottoming_crunch, 0.0) << k.what;
            EXPECT_EQ(tex.m_bottomingPhase, 0.0) << k.what;
        } else {
            EXPECT_NEAR(tex.m_bottomingPhase, Step(50.0), 1e-9) << k.what;
            EXPECT_NEAR(c.bottoming_crunch, std::sin(Step(50.0)) * k.amount * 0.5, 1e-9) << k.what;
        }
    }
}

TEST_F(TextureFixture, ApproximatedLoadsReplaceTheGameLoadsWhenInUse) {
    // Bottoming's load check and lockup prediction read the suspension-based front load.
    s.bottoming_method = 0;
    // The game reports no load for this wheel. The crunch can only come from the approximated
    // 14000, which exceeds 10000 by the same 4000 as in the load check above.
    t.mWheel[1].mTireLoad = 0.0;
    in.approx_front_load = {2000.0, 14000.0, 0.0, 0.0};
    EffectContext c = Ctx();
    c.tire_load_fallback = 1;
    tex.ApplyBottoming(s, t, in, c);
    EXPECT_NEAR(c.bottoming_crunch, std::sin(Step(50.0)) * std::sqrt(4000.0) * 0.05, 1e-9);
}

TEST_F(TextureFixture, EachTexturePhaseResumesWhereItStopped) {
    s.abs_pulse_enabled = true;
    s.slide_enabled = true;
    t.mBrakeRaw = 0.9;
    t.mWheel[0].mBrakePressure = 1.0;
    t.mWheel[0].mPatchVelocityLat = t.mWheel[1].mPatchVelocityLat = 4.0;
    in.slip_ratio = {-0.3, 0.0, 0.0, 0.0};
    EffectContext c = Ctx();
    // One call runs all textures together. The front grip is 1, so the slide texture is silent,
    // but its phase moves and can be checked.
    tex.ApplyAll(s, t, in, c);
    const double abs = tex.m_absPhase, lock = tex.m_lockupPhase, slide = tex.m_slidePhase;
    EXPECT_GT(abs, 0.0);
    EXPECT_GT(lock, 0.0);
    EXPECT_GT(slide, 0.0);
    EXPECT_EQ(tex.m_spinPhase, 0.0);  // no throttle: untouched

    // Nothing fires: every phase holds.
    t.mBrakeRaw = 0.0;
    // Making the previous pressure equal to the current one ends the modulation. Pedal, slip and
    // sideways speed are also taken back, so each texture loses its own trigger.
    in.prev_brake_pressure[0] = 1.0;
    in.slip_ratio = {0.0, 0.0, 0.0, 0.0};
    t.mWheel[0].mPatchVelocityLat = t.mWheel[1].mPatchVelocityLat = 0.0;
    for (int i = 0; i < 10; ++i) {
        EffectContext idle = Ctx();
        tex.ApplyAll(s, t, in, idle);
    }
    // Exact equality is intended, as an idle texture must not touch its phase at all. Starting
    // again from 0 would make the force jump when the effect returns.
    EXPECT_EQ(tex.m_absPhase, abs);
    EXPECT_EQ(tex.m_lockupPhase, lock);
    EXPECT_EQ(tex.m_slidePhase, slide);
}
