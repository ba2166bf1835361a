// The safety window and the grip/load fallbacks as the force computation runs them.
#include "ffb/FFBEngine.h"

#include "support/CarRecord.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include "support/EngineTestAccess.h"
#include "support/LoggedEngine.h"

namespace {

constexpr double kDt = 0.0025;

double Call(FFBEngine& e, const VehicleTelemetry& t, bool allowed) {
    return e.CalculateForce(&t, "GT3", t.mVehicleName, 0.0f, allowed, kDt, 0);
}

}  // namespace

TEST(EngineSafetyWindow, UnmuteReducesAndSmoothsUntilTheWindowEnds) {
    LogCapture log;
    auto e = std::make_unique<FFBEngine>(LoggedEngineServices());
    auto ref = std::make_unique<FFBEngine>(LoggedEngineServices());
    for (FFBEngine* x : {e.get(), ref.get()}) {
        x->SettingsForTest().safety_window_duration = 0.1f;  // 40 calls
        x->SettingsForTest().safety_gain_reduction = 0.5f;
    }
    int i = 0;
    for (; i < 200; ++i) Call(*e, MovingCar(i, 30.0), false);  // muted
    double reduced = 0.0, full = 0.0, previous = 0.0;
    // 0.1 s is 40 calls; the float setting is a hair above 0.1, so the 41st closes the window.
    // The muted wheel got 0: the force rises from there towards half the full force, no step.
    for (int n = 0; n < 41; ++n, ++i) {
        full = Call(*ref, MovingCar(i, 30.0), true);
        reduced = Call(*e, MovingCar(i, 30.0), true);
        ASSERT_NE(full, 0.0);
        ASSERT_GE(reduced * full, 0.0) << n;
        ASSERT_LE(std::fabs(reduced), 0.5 * std::fabs(full) + 1e-3) << n;
        ASSERT_GE(std::fabs(reduced), std::fabs(previous) - 1e-3) << n;
        ASSERT_LT(std::fabs(reduced - previous), 0.05) << n;
        previous = reduced;
    }
    EXPECT_FALSE(EngineTestAccess::m_safety(*e).InWindow());
    EXPECT_EQ(log.Count("[Safety] Triggered Safety Window (0.1s). Reason: FFB Unmuted"), 1u);
    EXPECT_EQ(log.Count("[Safety] Exited Safety Mode"), 1u);
    // After the window the force is the full force again.
    for (int n = 0; n < 400; ++n, ++i) {
        full = Call(*ref, MovingCar(i, 30.0), true);
        reduced = Call(*e, MovingCar(i, 30.0), true);
    }
    EXPECT_NEAR(reduced, full, 1e-3);
}

TEST(EngineGripFallback, EncryptedCarUsesApproximatedLoadsAndEstimatedGrip) {
    LogCapture log;
    auto e = std::make_unique<FFBEngine>(LoggedEngineServices());
    auto encrypted = [](int i, double speed) {
        VehicleTelemetry t = MovingCar(i, speed, "Encrypted LMGT3 #9");
        for (auto& w : t.mWheel) {
            w.mTireLoad = 0.0;
            w.mGripFract = 0.0;
            w.mPatchVelocityLat = 5.0;  // sliding: about 0.17 rad at 30 m/s
        }
        return t;
    };
    int i = 0;
    for (; i < 21; ++i) Call(*e, encrypted(i, 30.0), true);
    std::vector<FFBSnapshot> snaps = e->TakeSnapshots();
    EXPECT_EQ(snaps.back().tire_load_fallback, 1);  // 21 calls in a row with no load
    EXPECT_EQ(snaps.back().grip_fallback, 1);
    // The front load is the class's suspension-based approximation: 0.65 x 3500 + 500 for a GT3.
    EXPECT_NEAR(snaps.back().front_load, 0.65 * 3500.0 + 500.0, 0.65 * 200.0 + 1.0);

    for (; i < 800; ++i) Call(*e, encrypted(i, 30.0), true);
    snaps = e->TakeSnapshots();
    EXPECT_LT(snaps.back().front_grip, 0.6);  // the slide is felt without the game's grip
    EXPECT_GT(snaps.back().front_grip, 0.05);

    // Slow, the same car reports full grip (a parked car never feels a grip loss).
    for (; i < 1200; ++i) Call(*e, encrypted(i, 3.0), true);
    snaps = e->TakeSnapshots();
    EXPECT_NEAR(snaps.back().front_grip, 1.0, 1e-3);
    // Once per axle: the front and the rear each keep their own warned flag.
    EXPECT_EQ(log.Count(
                  "Warning: Data for mGripFract from the game seems to be missing for this car (Encrypted LMGT3 #9)"),
              2u);
    EXPECT_EQ(log.Count(
                  "Warning: Data for mTireLoad from the game seems to be missing for this car (Encrypted LMGT3 #9)"),
              1u);
}

namespace {

// The engine and the final limiter chained as the force loop does, with a car whose shaft torque
// can be scaled, beside a reference engine that never opens a window.
struct SafetyChain {
    explicit SafetyChain(bool invert) {
        for (FFBEngine* x : {e.get(), ref.get()}) {
            x->SettingsForTest().invert_force = invert;
            x->SettingsForTest().safety_window_duration = 0.5f;  // 200 samples
            x->SettingsForTest().safety_gain_reduction = 0.3f;
            x->SettingsForTest().safety_smoothing_tau = 0.05f;
        }
        ref->SettingsForTest().immediate_spike_threshold = 1e9f;
        ref->SettingsForTest().spike_detection_threshold = 1e9f;
    }
    // One physics tick: {the wheel's command, the reference engine's full force}.
    std::pair<double, double> Step(double torqueScale) {
        VehicleTelemetry t = MovingCar(i++, 30.0);
        t.mSteeringShaftTorque *= torqueScale;
        const double full = EngineTestAccess::m_safety(*ref).Process(Call(*ref, t, true), kDt, false);
        return {EngineTestAccess::m_safety(*e).Process(Call(*e, t, true), kDt, false), full};
    }
    std::unique_ptr<FFBEngine> e = std::make_unique<FFBEngine>(LoggedEngineServices());
    std::unique_ptr<FFBEngine> ref = std::make_unique<FFBEngine>(LoggedEngineServices());
    int i = 0;
};

}  // namespace

// The window's reduction runs before the engine's inversion and the limiter after it: inside a
// window the wheel must keep being pushed the way it was and ease towards the reduced force.
TEST(EngineSafetyWindow, KeepsTheForcesSignAndEasesTowardsTheReducedLevel) {
    LogCapture log;
    for (bool invert : {true, false}) {
        for (bool spike : {true, false}) {
            SCOPED_TRACE(std::string(invert ? "inverted, " : "not inverted, ") + (spike ? "spike" : "lost frames"));
            SafetyChain c(invert);
            double before = 0.0;
            for (int n = 0; n < 800; ++n) before = c.Step(1.0).first;
            c.e->SettingsForTest().immediate_spike_threshold = 40.0f;  // 0.1 per sample: the torque step below
            ASSERT_GT(std::fabs(before), 0.1);
            ASSERT_FALSE(EngineTestAccess::m_safety(*c.e).InWindow());

            if (spike) {
                // The torque step reaches the output over a few samples and opens the window.
                for (int n = 0; n < 8 && !EngineTestAccess::m_safety(*c.e).InWindow(); ++n) before = c.Step(2.0).first;
            } else {
                EngineTestAccess::m_safety(*c.e).Trigger("Lost Frames");
            }
            ASSERT_TRUE(EngineTestAccess::m_safety(*c.e).InWindow());
            double previous = before, out = 0.0, full = 0.0;
            for (int n = 0; n < 190; ++n) {
                std::tie(out, full) = c.Step(spike ? 2.0 : 1.0);
                ASSERT_GT(out * before, 0.0) << n;  // the same sign as the force before the window
                ASSERT_LT(std::fabs(out - previous), 0.05) << n;
                previous = out;
            }
            ASSERT_TRUE(EngineTestAccess::m_safety(*c.e).InWindow());
            EXPECT_NEAR(out, 0.3 * full, 0.05 * std::fabs(full));
        }
    }
}

// A force far above full scale inside a window: the limiter gets the clamped value the wheel got,
// so no spike is read, the window closes on time and the wheel never gets more than full scale.
TEST(EngineSafetyWindow, ForceFarAboveFullScaleLetsTheWindowClose) {
    for (bool invert : {true, false}) {
        SCOPED_TRACE(invert ? "inverted" : "not inverted");
        LogCapture log;
        SafetyChain c(invert);
        for (int n = 0; n < 400; ++n) c.Step(1.0);
        EngineTestAccess::m_safety(*c.e).Trigger("Lost Frames");
        int samples = 0;
        for (; samples < 400 && EngineTestAccess::m_safety(*c.e).InWindow(); ++samples) {
            const double out = c.Step(40.0).first;
            ASSERT_LE(std::fabs(out), 1.0) << samples;
        }
        EXPECT_LE(samples, 201);
        EXPECT_EQ(log.Count("Reason: High Spike"), 0u);
        for (int n = 0; n < 400; ++n) ASSERT_LE(std::fabs(c.Step(40.0).first), 1.0);
    }
}
