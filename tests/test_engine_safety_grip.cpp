// The safety window and the grip/load fallbacks as the force computation runs them.
#include "ffb/FFBEngine.h"

#include "support/CarRecord.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kDt = 0.0025;

double Call(FFBEngine& e, const VehicleTelemetry& t, bool allowed) {
    return e.CalculateForce(&t, "GT3", t.mVehicleName, 0.0f, allowed, kDt, 0);
}

}  // namespace

TEST(EngineSafetyWindow, UnmuteReducesAndSmoothsUntilTheWindowEnds) {
    LogCapture log;
    auto e = std::make_unique<FFBEngine>();
    auto ref = std::make_unique<FFBEngine>();
    for (FFBEngine* x : {e.get(), ref.get()}) {
        x->safety_window_duration = 0.1f;  // 40 calls
        x->safety_gain_reduction = 0.5f;
    }
    int i = 0;
    for (; i < 200; ++i) Call(*e, MovingCar(i, 30.0), false);  // muted
    double reduced = 0.0, full = 0.0;
    // 0.1 s is 40 calls; the float setting is a hair above 0.1, so the 41st closes the window.
    for (int n = 0; n < 41; ++n, ++i) {
        full = Call(*ref, MovingCar(i, 30.0), true);
        reduced = Call(*e, MovingCar(i, 30.0), true);
        ASSERT_NEAR(reduced, 0.5 * full, 0.05 * std::fabs(full)) << n;
    }
    EXPECT_FALSE(e->m_safety.InWindow());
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
    auto e = std::make_unique<FFBEngine>();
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
    EXPECT_EQ(log.Count("Warning: Data for mGripFract from the game seems to be missing for this car (Encrypted LMGT3 #9)"),
              2u);
    EXPECT_EQ(log.Count("Warning: Data for mTireLoad from the game seems to be missing for this car (Encrypted LMGT3 #9)"),
              1u);
}
