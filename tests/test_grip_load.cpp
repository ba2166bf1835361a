#include "ffb/TyreGrip.h"
#include "ffb/VehicleClassTables.h"
#include "game/SharedMemoryLayout.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDt = 0.0025;

WheelTelemetry Wheel(double load, double grip) {
    WheelTelemetry w{};
    w.mTireLoad = load;
    w.mGripFract = grip;
    w.mGroundVelocityLong = 20.0;
    return w;
}

class FixedSlope : public SlopeGripSource {
public:
    explicit FixedSlope(double g) : grip(g) {}
    double SlopeGrip(double slip, double) override {
        ++calls;
        last_slip = slip;
        return grip;
    }
    double grip;
    int calls = 0;
    double last_slip = 0.0;
};

}  // namespace

TEST(TyreLoad, SuspensionApproximationPerClass) {
    struct Case {
        int vehicleClass;
        double front, rear;  // for mSuspForce 4000 N
    } cases[] = {
        {1, 0.5 * 4000 + 400, 0.5 * 4000 + 450},     // Hypercar
        {5, 0.5 * 4000 + 400, 0.5 * 4000 + 450},     // LMP3
        {6, 0.65 * 4000 + 500, 0.65 * 4000 + 550},   // GTE
        {7, 0.65 * 4000 + 500, 0.65 * 4000 + 550},   // LMGT3
        {0, 0.55 * 4000 + 450, 0.55 * 4000 + 500},   // Unknown
        {42, 0.55 * 4000 + 450, 0.55 * 4000 + 500},  // out of range: the Unknown row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vehicleClass);
        WheelTelemetry w{};
        w.mSuspForce = 4000.0;
        EXPECT_DOUBLE_EQ(ApproxFrontLoad(w, c.vehicleClass), c.front);
        EXPECT_DOUBLE_EQ(ApproxRearLoad(w, c.vehicleClass), c.rear);
        w.mSuspForce = -5000.0;  // wheel in the air pulling down: no negative load
        EXPECT_EQ(ApproxFrontLoad(w, c.vehicleClass), 0.0);
    }
    EXPECT_EQ(SeedLoadForClass(1), 9500.0);
    EXPECT_EQ(SeedLoadForClass(3), 7500.0);
    EXPECT_EQ(SeedLoadForClass(99), 4500.0);
}

TEST(TyreSlip, RatioAndAngleGuardSlowWheels) {
    WheelTelemetry l{}, r{};
    l.mPatchVelocityLong = 2.0;
    l.mGroundVelocityLong = -20.0;  // reversing counts by magnitude
    EXPECT_DOUBLE_EQ(SlipRatio(l), 0.1);
    l.mGroundVelocityLong = 0.0;  // standing: divided by 0.5, not by zero
    EXPECT_DOUBLE_EQ(SlipRatio(l), 4.0);

    l.mPatchVelocityLat = 1.0;
    l.mGroundVelocityLong = 10.0;
    r.mPatchVelocityLat = 0.0;
    r.mGroundVelocityLong = 0.0;
    EXPECT_NEAR(RawSlipAngle(l, r), 0.5 * std::atan2(1.0, 10.0), 1e-12);
}

TEST(AxleGrip, LoadWeightedRawGrip) {
    struct Case {
        const char* name;
        double loadL, gripL, loadR, gripR, expected;
    } cases[] = {
        {"equal loads: plain mean", 3000, 0.8, 3000, 0.4, 0.6},
        {"unloaded wheel contributes nothing", 4000, 0.9, 0, 0.1, 0.9},
        {"weighted", 3000, 1.0, 1000, 0.0, 0.75},
        {"axle unloaded: plain mean", 0.4, 0.8, 0.4, 0.2, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxleGripState st;
        AxleGripInput in;
        in.axle_load = 0.5 * (c.loadL + c.loadR);
        in.speed = 20.0;
        AxleGripResult res = EvaluateAxleGrip(st, Wheel(c.loadL, c.gripL), Wheel(c.loadR, c.gripR), in, GripParams{});
        EXPECT_NEAR(res.raw_grip, c.expected, 1e-12);
        EXPECT_EQ(res.fallback, 0);
    }
}

TEST(AxleGrip, MissingGripFallbacksAndOneWarningPerVehicle) {
    LogCapture log;
    GripParams p;
    WheelTelemetry l = Wheel(3000, 0.0), r = Wheel(3000, 0.0);
    l.mPatchVelocityLat = r.mPatchVelocityLat = 4.0;  // sliding: slip angle ~0.2 rad

    // Slow: fallback set, full grip.
    AxleGripState slow;
    AxleGripInput in;
    in.log = log.Sink();
    in.axle_load = 3000;
    in.speed = 3.0;
    in.vehicle_name = "Encrypted GT3";
    AxleGripResult res = EvaluateAxleGrip(slow, l, r, in, p);
    EXPECT_EQ(res.fallback, 1);
    EXPECT_EQ(res.grip, 1.0);

    // At speed, without slope detection: the combined-slip model sees the slide.
    AxleGripState fast;
    in.speed = 20.0;
    for (int i = 0; i < 400; ++i) res = EvaluateAxleGrip(fast, l, r, in, p);
    EXPECT_EQ(res.fallback, 1);
    EXPECT_LT(res.grip, 0.5);
    EXPECT_GT(res.grip, 0.05);

    // With slope detection on and a slope source, its estimate replaces the model.
    FixedSlope slope(0.7);
    p.slope_detection_enabled = true;
    AxleGripState sl;
    in.slope = &slope;
    for (int i = 0; i < 400; ++i) res = EvaluateAxleGrip(sl, l, r, in, p);
    EXPECT_NEAR(res.grip, 0.7, 1e-6);
    EXPECT_EQ(slope.calls, 400);
    EXPECT_NEAR(slope.last_slip, res.slip_angle, 1e-12);

    // Loaded axle is required: a zero grip on an unloaded axle is taken as it is.
    AxleGripState air;
    in.slope = nullptr;
    in.axle_load = 50.0;
    EXPECT_EQ(EvaluateAxleGrip(air, l, r, in, p).fallback, 0);

    // One warning per axle state (cleared on vehicle change by the owner of the state).
    EXPECT_EQ(log.Count("Warning: Data for mGripFract from the game seems to be missing for this car (Encrypted GT3). "
                        "(Likely Encrypted/DLC Content). A fallback estimation will be used."),
              3u);
}

TEST(AxleGrip, SlopeDetectorRunsAtSpeedEvenWithGripData) {
    FixedSlope slope(0.2);
    AxleGripState st;
    AxleGripInput in;
    in.axle_load = 3000;
    in.slope = &slope;
    GripParams p;
    p.slope_detection_enabled = true;
    in.speed = 4.9;
    EvaluateAxleGrip(st, Wheel(3000, 1.0), Wheel(3000, 1.0), in, p);
    EXPECT_EQ(slope.calls, 0);
    in.speed = 5.0;
    AxleGripResult res = EvaluateAxleGrip(st, Wheel(3000, 1.0), Wheel(3000, 1.0), in, p);
    EXPECT_EQ(slope.calls, 1);
    EXPECT_EQ(res.grip, 1.0);  // the game's grip is there, so the slope result is not used here
}

TEST(CombinedSlip, ModelValuesAtReferencePoints) {
    CombinedSlipInput in;
    in.static_load = 3999.0;  // load / (static + 1) = 1: scale 1
    in.speed = 20.0;
    WheelTelemetry w = Wheel(4000.0, 0.0);
    w.mUndeflectedRadiusCm = 33;
    w.mWheelRotation = 20.0 / 0.33;  // rolling freely: no longitudinal slip
    double load = 4000.0;
    EXPECT_NEAR(CombinedSlipGrip(w, in.optimal_slip_angle, load, in), 0.525, 1e-9);
    EXPECT_NEAR(CombinedSlipGrip(w, 0.0, load, in), 1.0, 1e-9);
    EXPECT_NEAR(CombinedSlipGrip(w, 10.0, load, in), 0.05, 1e-6);
    // 12 % wheel slip alone is one "optimal" unit as well.
    w.mWheelRotation = 20.0 * 1.12 / 0.33;
    EXPECT_NEAR(CombinedSlipGrip(w, 0.0, load, in), 0.525, 1e-6);
    // Below 2 m/s wheel slip is not considered.
    in.speed = 1.0;
    EXPECT_NEAR(CombinedSlipGrip(w, 0.0, load, in), 1.0, 1e-9);
}

TEST(AxleGrip, AdaptiveSmoothingFastForStepsSteadyForSmallChanges) {
    GripParams p;  // steady 0.05 s, fast 0.005 s, sensitivity 0.1
    AxleGripInput in;
    in.axle_load = 50.0;  // unloaded: a zero grip is real data, not a missing channel
    in.speed = 20.0;
    AxleGripState st;
    AxleGripResult res = EvaluateAxleGrip(st, Wheel(40, 0.0), Wheel(40, 0.0), in, p);
    EXPECT_NEAR(1.0 - res.grip, kDt / (0.005 + kDt), 1e-6);

    AxleGripState small;
    res = EvaluateAxleGrip(small, Wheel(40, 0.99), Wheel(40, 0.99), in, p);
    const double tau = 0.05 + 0.1 * (0.005 - 0.05);
    EXPECT_NEAR(1.0 - res.grip, 0.01 * kDt / (tau + kDt), 1e-6);

    // An absurd grip value saturates instead of dragging the state away.
    AxleGripState wild;
    EvaluateAxleGrip(wild, Wheel(3000, 1e300), Wheel(3000, 1e300), in, p);
    EXPECT_LE(wild.smoothed_grip, 1.0);
}
