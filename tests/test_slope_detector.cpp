// Slope detection: the Savitzky-Golay derivative, hold and decay of the slope, the grip factor's
// limits, the confidence gate and the torque path.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "ffb/FFBEngine.h"
#include "ffb/SlopeDetector.h"
#include "game/SharedMemoryLayout.h"
#include "support/LoggedEngine.h"

namespace {

constexpr double kDt = 0.0025;

constexpr int kRing = SlopeDetector::kRingSize;
using Ring = std::array<double, kRing>;

Ring RingWith(int count, double (*f)(int)) {
    Ring ring{};
    for (int i = 0; i < count; ++i) ring[i % kRing] = f(i);
    return ring;
}

double Derivative(const Ring& ring, int count, int window, int writeIndex) {
    return SlopeDetector::SavitzkyGolayDerivative(ring.data(), count, window, kDt, writeIndex);
}

// Drives the detector through a steady slide onset: slip angle rising at `alphaRate` rad/s while
// lateral G changes at `gRate` G/s, for `seconds`.
void Drive(SlopeDetector& d, const FfbSettings& s, double& g, double& alpha, double gRate, double alphaRate,
           double seconds, const VehicleTelemetry* rec = nullptr) {
    const int n = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < n; ++i) {
        g += gRate * kDt;
        alpha += alphaRate * kDt;
        d.UpdateSlope(s, g, alpha, kDt, rec);
    }
}

}  // namespace

TEST(SavitzkyGolay, RampDerivativeOnceTheWindowIsFull) {
    struct Case {
        int window;
        int stored;
        double expected;
    };
    const Case cases[] = {
        {15, 14, 0.0}, {15, 15, 400.0}, {15, 100, 400.0},  // 100: the ring has wrapped
        {5, 4, 0.0},   {5, 5, 400.0},   {41, 40, 0.0},    {41, 41, 400.0}, {41, 77, 400.0},
    };
    for (const Case& c : cases) {
        const Ring ring = RingWith(c.stored, [](int i) { return static_cast<double>(i); });
        const int count = std::min(c.stored, kRing);
        EXPECT_NEAR(Derivative(ring, count, c.window, c.stored % kRing), c.expected, 1e-9)
            << "window " << c.window << " stored " << c.stored;
    }
}

TEST(SavitzkyGolay, QuadraticIsDifferentiatedAtTheWindowCentre) {
    // x(i) = i^2 per sample: the derivative at the centre sample c is 2c per sample.
    const int stored = 30, window = 15, centre = stored - 1 - window / 2;
    const Ring ring = RingWith(stored, [](int i) { return static_cast<double>(i) * i; });
    EXPECT_NEAR(Derivative(ring, stored, window, stored), 2.0 * centre / kDt, 1e-6);
}

TEST(SlopeDetector, SaturatingTyreLowersGripButNeverBelowTheFloor) {
    FfbSettings s;
    SlopeDetector d;
    double g = 1.5, alpha = 0.05;
    // Slip angle rising while G falls: slope -4, far beyond slope_max_threshold.
    Drive(d, s, g, alpha, -2.0, 0.5, 0.6);
    EXPECT_LT(d.m_slopeCurrent, -3.5);
    EXPECT_NEAR(d.m_smoothedGripFactor, 0.2, 1e-3);
    Drive(d, s, g, alpha, -20.0, 0.5, 0.2);  // steeper still
    EXPECT_GE(d.m_smoothedGripFactor, 0.2);
}

TEST(SlopeDetector, GrippingTyreKeepsFullGrip) {
    FfbSettings s;
    SlopeDetector d;
    double g = 0.2, alpha = 0.01;
    Drive(d, s, g, alpha, 2.0, 0.5, 0.5);  // G rising with slip angle: slope +4
    EXPECT_GT(d.m_slopeCurrent, 3.5);
    EXPECT_DOUBLE_EQ(d.m_smoothedGripFactor, 1.0);
}

TEST(SlopeDetector, SlopeIsHeldAQuarterSecondThenDecays) {
    FfbSettings s;
    s.slope_use_torque = false;
    SlopeDetector d;
    double g = 1.5, alpha = 0.05;
    Drive(d, s, g, alpha, -2.0, 0.5, 0.4);

    // Freeze the inputs; find the last sample that still saw a moving slip angle.
    int active = 0, calls = 0;
    double held = 0.0;
    while (calls < 400) {
        d.UpdateSlope(s, g, alpha, kDt, nullptr);
        ++calls;
        if (std::fabs(d.m_dAlphaDt) > s.slope_alpha_threshold) {
            active = calls;
            held = d.m_slopeCurrent;
        } else if (calls - active > 2) {
            break;
        }
    }
    ASSERT_LT(held, -1.0);
    // Held for 0.25 s: 99 calls for sure (the timer's 100th step may land a hair above 0).
    for (int k = calls - active; k <= 99; ++k) {
        ASSERT_DOUBLE_EQ(d.m_slopeCurrent, held) << "inactive call " << k;
        d.UpdateSlope(s, g, alpha, kDt, nullptr);
    }
    d.UpdateSlope(s, g, alpha, kDt, nullptr);
    EXPECT_NE(d.m_slopeCurrent, held);
    // Decaying: each call takes slope_decay_rate * dt of it away, towards 0 and the grip back up.
    double prev = d.m_slopeCurrent;
    for (int i = 0; i < 50; ++i) {
        d.UpdateSlope(s, g, alpha, kDt, nullptr);
        ASSERT_NEAR(d.m_slopeCurrent, prev * (1.0 - s.slope_decay_rate * kDt), 1e-12);
        prev = d.m_slopeCurrent;
    }
    EXPECT_LT(std::fabs(prev), std::fabs(held));
    EXPECT_DOUBLE_EQ(d.m_holdTimer, 0.0);
}

TEST(SlopeDetector, ConfidenceRampAndGate) {
    FfbSettings s;  // threshold 0.02, max rate 0.1
    SlopeDetector d;
    struct Case {
        bool enabled;
        float t0, t1;
        double x, expected;
    };
    const Case cases[] = {
        {true, 0.02f, 0.1f, 0.02, 0.0},    {true, 0.02f, 0.1f, -0.06, 0.5}, {true, 0.02f, 0.1f, 0.1, 1.0},
        {true, 0.02f, 0.1f, 5.0, 1.0},     {false, 0.02f, 0.1f, 0.0, 1.0},  {true, 0.05f, 0.05f, 0.049, 0.0},
        {true, 0.05f, 0.05f, 0.0501, 1.0},  // degenerate ramp: a step
    };
    for (const Case& c : cases) {
        s.slope_confidence_enabled = c.enabled;
        s.slope_alpha_threshold = c.t0;
        s.slope_confidence_max_rate = c.t1;
        EXPECT_NEAR(d.SlopeConfidence(s, c.x), c.expected, 1e-6) << c.x;
    }
}

TEST(SlopeDetector, NoConfidenceMeansNoGripLoss) {
    // Slip angle barely moving (just above the threshold, far below the ramp's top): whatever
    // slope is measured, the confidence is ~0 and the grip stays near 1.
    FfbSettings s;
    s.slope_use_torque = false;
    s.slope_alpha_threshold = 0.02f;
    s.slope_confidence_max_rate = 10.0f;
    SlopeDetector d;
    double g = 1.5, alpha = 0.05;
    Drive(d, s, g, alpha, -0.1, 0.021, 1.0);
    EXPECT_LT(d.m_slopeCurrent, -2.0);
    EXPECT_GT(d.m_smoothedGripFactor, 0.999);
}

TEST(SlopeDetector, TorquePathFallingTorqueWithRisingSteering) {
    FfbSettings s;
    SlopeDetector d;
    VehicleTelemetry rec{};
    double g = 1.0, alpha = 0.05;
    // G still rises with slip (no loss from the G path), but the shaft torque fades as the
    // steering winds on: the torque path alone takes grip away.
    for (int i = 0; i < 200; ++i) {
        rec.mSteeringRaw = 0.1 + 0.5 * i * kDt;
        rec.mSteeringShaftTorque = 8.0 - 4.0 * i * kDt;
        g += 2.0 * kDt;
        alpha += 0.5 * kDt;
        d.UpdateSlope(s, g, alpha, kDt, &rec);
    }
    EXPECT_NEAR(d.m_torqueSlope, -8.0, 0.1);
    EXPECT_NEAR(d.m_smoothedGripFactor, 0.2, 1e-3);

    // Without the torque path (or without a record) the torque slope reads 20 and takes nothing.
    s.slope_use_torque = false;
    for (int i = 0; i < 200; ++i) d.UpdateSlope(s, g += 2.0 * kDt, alpha += 0.5 * kDt, kDt, &rec);
    EXPECT_DOUBLE_EQ(d.m_torqueSlope, 20.0);
    EXPECT_NEAR(d.m_smoothedGripFactor, 1.0, 1e-3);
}

TEST(SlopeDetector, ResetEmptiesTheRingsAndRestoresGrip) {
    FfbSettings s;
    SlopeDetector d;
    double g = 1.5, alpha = 0.05;
    Drive(d, s, g, alpha, -2.0, 0.5, 0.5);
    d.Reset();
    EXPECT_EQ(d.m_sampleCount, 0);
    EXPECT_EQ(d.m_writeIndex, 0);
    EXPECT_DOUBLE_EQ(d.m_slopeCurrent, 0.0);
    EXPECT_DOUBLE_EQ(d.m_smoothedGripFactor, 1.0);
    for (double v : d.m_slipRing) EXPECT_EQ(v, 0.0);
    // Refilling: no derivative until a full window is stored again.
    for (int i = 0; i < s.slope_sg_window - 1; ++i) d.UpdateSlope(s, g, alpha += 0.01, kDt, nullptr);
    EXPECT_DOUBLE_EQ(d.m_dAlphaDt, 0.0);
    d.UpdateSlope(s, g, alpha += 0.01, kDt, nullptr);
    EXPECT_NE(d.m_dAlphaDt, 0.0);
}

// Through the force computation: a car whose grip channel arrives empty, with slope detection as
// the front-grip fallback. The detector runs on the record's lateral G and the front slip angle.
TEST(SlopeDetector, StandsInForAMissingGripChannelInTheForceComputation) {
    struct Case {
        const char* what;
        double gRate;
        double maxGrip, minGrip;
    };
    const Case cases[] = {
        {"saturating: G falls as the slip angle grows", -2.0, 0.4, 0.2},
        {"gripping: G grows with the slip angle", 2.0, 1.0, 0.95},
    };
    for (const Case& c : cases) {
        FFBEngine engine{LoggedEngineServices()};
        engine.SettingsForTest().slope_detection_enabled = true;
        VehicleTelemetry t{};
        std::strcpy(t.mVehicleName, "No Grip Data");
        t.mDeltaTime = kDt;
        t.mLocalVelocity[2] = 30.0;
        for (auto& w : t.mWheel) {
            w.mTireLoad = 4000.0;
            w.mGripFract = 0.0;  // missing
            w.mGroundVelocityLong = 30.0;
            w.mUndeflectedRadiusCm = 33;
        }
        double g = 1.2, alpha = 0.03;
        FFBSnapshot last{};
        for (int i = 0; i < 240; ++i) {  // 0.6 s at 400 Hz, a new game frame every call
            t.mElapsedTime = 1.0 + i * kDt;
            g += c.gRate * kDt;
            alpha += 0.5 * kDt;
            t.mLocalAcceleration[0] = g * 9.81;
            for (int w = 0; w < 2; ++w) t.mWheel[w].mPatchVelocityLat = 30.0 * std::tan(alpha);
            engine.CalculateForce(&t, "LMP3", "No Grip Data", 0.0f, true, kDt, 0);
            last = engine.TakeSnapshots().back();
        }
        EXPECT_LE(last.front_grip, c.maxGrip) << c.what;
        EXPECT_GE(last.front_grip, c.minGrip) << c.what;
        EXPECT_EQ(last.grip_fallback, 1) << c.what;
        EXPECT_NEAR(last.slope_current, c.gRate / 0.5, 0.5) << c.what;
    }
}
