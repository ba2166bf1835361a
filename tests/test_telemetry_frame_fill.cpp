/*
 * Fills telemetry frames from two vehicle records, one standing for the game's data and one for
 * the engine's working copy, and checks which record each column is taken from. Record builds both
 * from a base number, 1000 for the game and 2000 for the engine, so a column read from the wrong
 * side is off by a visible amount. The remaining tests cover the derived values: the slip angle at
 * low speed, the choice of steering range, and a yaw acceleration differentiated from successive
 * yaw rates, which keeps state between calls.
 */
#include "logging/TelemetryFrameFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<VehicleTelemetry> Record(double base) {
    auto r = std::make_unique<VehicleTelemetry>();
    // Fields not set below read as 0, whatever defaults the type may give them.
    std::memset(r.get(), 0, sizeof(VehicleTelemetry));
    r->mElapsedTime = base + 0.5;
    r->mLocalVelocity[2] = -(base + 20.0);  // reversing shows as a positive speed
    r->mLocalAcceleration[0] = base + 1.0;
    r->mLocalAcceleration[2] = base + 2.0;
    r->mLocalAngularVelocity[1] = base + 3.0;
    r->mLocalAngularAcceleration[1] = base + 4.0;
    r->mSteeringRaw = 0.25;
    r->mThrottleRaw = base / 1000.0;
    r->mBrakeRaw = base / 2000.0;
    r->mSteeringShaftTorque = base + 5.0;
    r->mPhysicalSteeringWheelRange = 9.0f;
    // The small per-wheel steps make a swapped wheel index visible. Grip, surface and radius do
    // not depend on the base, so they are equal in both records.
    for (int i = 0; i < 4; ++i) {
        WheelTelemetry& w = r->mWheel[i];
        w.mTireLoad = base + 4000.0 + i;
        w.mPatchVelocityLat = base + 0.1 * i;
        w.mPatchVelocityLong = base + 0.2 * i;
        w.mRideHeight = base + 0.01 * i;
        w.mSuspensionDeflection = base + 0.02 * i;
        w.mSuspForce = base + 3000.0 + i;
        w.mBrakePressure = base + 0.3 * i;
        w.mWheelRotation = base + 50.0 + i;
        w.mGripFract = 0.9 - 0.1 * i;
        w.mSurfaceType = uint8_t(i + 1);
        w.mUndeflectedRadiusCm = uint8_t(33 + i);
    }
    return r;
}

}  // namespace

TEST(TelemetryFrameFill, RawColumnsFromTheGameWorkingColumnsFromTheEngineCopy) {
    auto raw = Record(1000.0);
    auto work = Record(2000.0);
    TelemetryFrame f;
    FillFrameFromRecords(f, *raw, *work, -0.75, 540.0f);

    EXPECT_DOUBLE_EQ(f.Time, 2000.5);
    EXPECT_FLOAT_EQ(f.Speed, 2020.0f);
    EXPECT_FLOAT_EQ(f.LatAccel, 2001.0f);
    EXPECT_FLOAT_EQ(f.RawLatAccel, 1001.0f);
    EXPECT_FLOAT_EQ(f.LongAccel, 2002.0f);
    EXPECT_FLOAT_EQ(f.RawLongAccel, 1002.0f);
    EXPECT_FLOAT_EQ(f.YawRate, 2003.0f);
    EXPECT_FLOAT_EQ(f.RawGameYawAccel, 1004.0f);
    EXPECT_FLOAT_EQ(f.ExtrapolatedYawAccel, 2004.0f);
    // 2000 / 1000 gives 2.0, beyond a full pedal, so the value must pass through without clamping.
    EXPECT_FLOAT_EQ(f.Throttle, 2.0f);
    EXPECT_FLOAT_EQ(f.RawThrottle, 1.0f);
    EXPECT_FLOAT_EQ(f.RawGameShaftTorque, 1005.0f);
    EXPECT_FLOAT_EQ(f.FFBShaftTorque, 2005.0f);
    EXPECT_FLOAT_EQ(f.RawGameGenTorque, -0.75f);
    EXPECT_FLOAT_EQ(f.FFBGenTorque, -0.75f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(f.RawLoad[i], float(1000.0 + 4000.0 + i)) << i;
        EXPECT_FLOAT_EQ(f.Load[i], float(2000.0 + 4000.0 + i)) << i;
        EXPECT_FLOAT_EQ(f.RawRotation[i], float(1050.0 + i)) << i;
        EXPECT_FLOAT_EQ(f.RawSuspForce[i], float(4000.0 + i)) << i;
        EXPECT_FLOAT_EQ(f.RawBrakePressure[i], float(1000.0 + 0.3 * i)) << i;
        EXPECT_FLOAT_EQ(f.RideHeight[i], float(2000.0 + 0.01 * i)) << i;
        EXPECT_FLOAT_EQ(f.RawSuspDeflection[i], float(1000.0 + 0.02 * i)) << i;
        EXPECT_FLOAT_EQ(f.Grip[i], float(0.9 - 0.1 * i)) << i;
        // The plain quotient of lateral patch velocity and speed: wheel 0 gives 2000 / 2020, about
        // 0.99, where an arctangent would give about 0.78.
        EXPECT_FLOAT_EQ(f.SlipAngle[i], float(2000.0 + 0.1 * i) / 2020.0f) << i;
    }
    EXPECT_FLOAT_EQ(f.SurfaceFL, 1.0f);
    EXPECT_FLOAT_EQ(f.SurfaceFR, 2.0f);
    EXPECT_FLOAT_EQ(f.TireRadius, 0.33f);
    EXPECT_FLOAT_EQ(f.SteeringRangeDeg, 540.0f);
    // The range runs from lock to lock, so a steering value of 1 means half of it: 0.25 * 270 =
    // 67.5 degrees.
    EXPECT_FLOAT_EQ(f.SteeringAngleDeg, 0.25f * 540.0f * 0.5f);
}

TEST(TelemetryFrameFill, SlipAngleDividesByAtLeastOneAtWalkingPace) {
    auto rec = Record(0.0);
    rec->mLocalVelocity[2] = 0.2;
    rec->mWheel[0].mPatchVelocityLat = 0.5;
    TelemetryFrame f;
    FillFrameFromRecords(f, *rec, *rec, 0.0, 0.0f);
    // Dividing by the real speed would give 0.5 / 0.2 = 2.5; the divisor is held at 1, so the
    // result is 0.5.
    EXPECT_FLOAT_EQ(f.SlipAngle[0], 0.5f);
}

TEST(TelemetryFrameFill, SteeringRangeFromGameOrRestFallback) {
    auto rec = Record(0.0);
    struct Case { float gameRad; bool fallback; float restDeg; float expected; } cases[] = {
        {9.0f, true, 900.0f, 9.0f * 57.2957763671875f},  // the game's range wins when present
        {0.0f, true, 900.0f, 900.0f},
        {-1.0f, true, 480.0f, 480.0f},
        {0.0f, false, 900.0f, 0.0f},                     // fallback off
        {0.0f, true, 0.0f, 0.0f},                        // REST lock not known yet
    };
    for (const auto& c : cases) {
        rec->mPhysicalSteeringWheelRange = c.gameRad;
        EXPECT_FLOAT_EQ(FrameSteeringRangeDeg(*rec, c.fallback, c.restDeg), c.expected)
            << c.gameRad << " " << c.fallback << " " << c.restDeg;
    }
}

TEST(TelemetryFrameFill, DerivedYawAccelStartsFromFirstYawRate) {
    YawRateDerivative d;
    EXPECT_FLOAT_EQ(d.Update(0.8f, 0.0025), 0.0f);  // no jump from an assumed zero
    EXPECT_FLOAT_EQ(d.Update(0.9f, 0.0025), (0.9f - 0.8f) / 0.0025f);
    EXPECT_FLOAT_EQ(d.Update(1.5f, 0.0000005), 0.0f);  // time step too small to divide by
    // The skipped step still stored its yaw rate: the difference is taken from 1.5, giving 10, not
    // from 0.9, which would give 70.
    EXPECT_FLOAT_EQ(d.Update(1.6f, 0.01), (1.6f - 1.5f) / 0.01f);
}
