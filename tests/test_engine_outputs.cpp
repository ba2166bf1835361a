// What the force computation publishes: the snapshot queue for the graphs and the telemetry
// frames for the log.
#include <gtest/gtest.h>

#include <lz4.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "base/LoopRates.h"
#include "engine_fixture.h"
#include "logging/TelemetryLogger.h"
#include "support/LoggedEngine.h"

using namespace engine_test;

// The queue holds 100 snapshots. Once full it refuses new pushes rather than evicting old ones, so
// of totals 0 to 149 the values 0 to 99 survive in push order. Taking the snapshots also empties
// the queue, which the second take checks.
TEST(SnapshotQueue, HoldsAtMostOneHundredInOrderAndHandsThemOver) {
    FFBEngine e{LoggedEngineServices()};
    for (int i = 0; i < 150; ++i) {
        FFBSnapshot s;
        s.total = static_cast<float>(i);
        e.PushSnapshot(s);
    }
    std::vector<FFBSnapshot> taken = e.TakeSnapshots();
    ASSERT_EQ(taken.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(taken[i].total, static_cast<float>(i)) << "newer ones are dropped";
    EXPECT_TRUE(e.TakeSnapshots().empty());

    // A push after the overflow and the drain must be accepted again, so being full is a passing
    // state and not a latch.
    FFBSnapshot s;
    s.total = 500.0f;
    e.PushSnapshot(s);
    taken = e.TakeSnapshots();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].total, 500.0f);
}

// Seven finished calls leave seven snapshots. The take in between drains them, so the final check
// sees only what the five NaN calls produced.
TEST(SnapshotQueue, EveryCompleteCallPushesOneAndAnEarlyReturnNone) {
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    d.Run(7);
    EXPECT_EQ(e.TakeSnapshots().size(), 7u);
    // The value stays in the driver's record, so the whole second run is made with a NaN lateral
    // acceleration and returns before the push.
    d.t.mLocalAcceleration[0] = std::numeric_limits<double>::quiet_NaN();
    d.Run(5);
    EXPECT_TRUE(e.TakeSnapshots().empty());
}

TEST(Snapshot, CarriesTheInputsAsReceivedAndTheFlags) {
    // Declared ahead of the engine because the services hold a raw pointer to it. Locals are
    // destroyed in reverse order, so the rates outlive the engine that reads them.
    LiveLoopRates rates;
    EngineServices services = LoggedEngineServices();
    services.loop_rates = &rates;
    FFBEngine e{services};
    // Written after the engine is built: the snapshot can only show 400 and 1000 if the engine
    // reads the rates at call time and not once in its constructor.
    LiveLoopRates::Write(rates.physics_hz, 400.0);
    LiveLoopRates::Write(rates.loop_hz, 1000.0);
    Driver d{e};
    d.t.mSteeringRaw = 0.25;
    d.t.mThrottleRaw = 0.7;
    // The two front heights differ so that the minimum is visible: 0.02 must come out, not the
    // left wheel's 0.03 or the average 0.025.
    d.t.mWheel[0].mRideHeight = 0.03;
    d.t.mWheel[1].mRideHeight = 0.02;
    // The rear value is the mean of both wheels, (0.8 + 0.6) / 2 = 0.7, which neither wheel has by
    // itself.
    d.t.mWheel[2].mGripFract = 0.8;
    d.t.mWheel[3].mGripFract = 0.6;
    // Each front wheel's longitudinal patch velocity is divided by the 30 m/s car speed and the
    // two ratios are averaged: (0.01 + 0.00333) / 2 = 0.00667.
    d.t.mWheel[0].mPatchVelocityLong = 0.3;
    d.t.mWheel[1].mPatchVelocityLong = 0.1;
    d.Run(8);
    const FFBSnapshot s = e.TakeSnapshots().back();
    EXPECT_FLOAT_EQ(s.steering, 0.25f);
    EXPECT_FLOAT_EQ(s.throttle, 0.7f);
    // The snapshot keeps the sign of the received velocity, negative for this car, while the
    // telemetry frame's Speed for the same motion is positive 30.
    EXPECT_FLOAT_EQ(s.velocity_z, -30.0f);
    EXPECT_FLOAT_EQ(s.front_ride_height_min, 0.02f);
    EXPECT_FLOAT_EQ(s.rear_grip_raw, 0.7f);
    EXPECT_FLOAT_EQ(s.front_slip_ratio, (0.3f / 30.0f + 0.1f / 30.0f) / 2.0f);
    EXPECT_FLOAT_EQ(s.tire_radius, 0.33f);
    // The range arrives in radians: 9.4247 x 57.295776 is about 540 degrees. An input of 1.0 means
    // half of that to one side, so 0.25 gives 0.25 x 540 x 0.5 = 67.5 degrees.
    EXPECT_FLOAT_EQ(s.steering_range_deg, 9.4247f * 57.295776f);
    EXPECT_FLOAT_EQ(s.steering_angle_deg, 0.25f * 9.4247f * 57.295776f * 0.5f);
    EXPECT_FLOAT_EQ(s.physics_rate_hz, 400.0f);
    EXPECT_FLOAT_EQ(s.loop_rate_hz, 1000.0f);
    EXPECT_EQ(s.tire_load_fallback, 0);
    EXPECT_EQ(s.dt_invalid, 0);
    EXPECT_EQ(s.flag_spare, 0);
}

namespace {

// Decodes every frame of a telemetry log file.
std::vector<TelemetryFrame> ReadFrames(const std::string& path) {
    // Binary mode matters: newline translation would alter compressed bytes and shift the offsets
    // computed below.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "[DATA_START]\n";
    std::size_t p = bytes.find(marker);
    EXPECT_NE(p, std::string::npos);
    p += marker.size();
    std::vector<TelemetryFrame> frames;
    // A block starts with two 32-bit sizes, compressed then uncompressed, followed by the
    // compressed bytes. The loop ends when fewer than the 8 header bytes are left.
    while (p + 8 <= bytes.size()) {
        std::uint32_t c = 0, u = 0;
        std::memcpy(&c, bytes.data() + p, 4);
        std::memcpy(&u, bytes.data() + p + 4, 4);
        p += 8;
        std::vector<char> raw(u);
        // LZ4 returns the number of bytes it produced, or a negative value for malformed input, so
        // one comparison with the stored size catches both a corrupt and a short block.
        const int n = LZ4_decompress_safe(bytes.data() + p, raw.data(), static_cast<int>(c), static_cast<int>(u));
        EXPECT_EQ(n, static_cast<int>(u));
        p += c;
        // Frames lie back to back in the decompressed block. The bound admits whole frames only,
        // and memcpy avoids reading a frame through a pointer that may not be aligned for it.
        for (std::size_t off = 0; off + sizeof(TelemetryFrame) <= raw.size(); off += sizeof(TelemetryFrame)) {
            TelemetryFrame f;
            std::memcpy(&f, raw.data() + off, sizeof f);
            frames.push_back(f);
        }
    }
    return frames;
}

}  // namespace

TEST(TelemetryFrames, OneFramePerCallWhileLoggingNoneOtherwise) {
    const std::string dir = std::string(RIMTOR_BINARY_DIR) + "/test_out/engine_frames";
    // Clears the output of an earlier run, so the log read below was written by this one.
    std::filesystem::remove_all(dir);
    TelemetryLogger logger;
    LiveLoopRates rates;
    EngineServices services = LoggedEngineServices();
    services.telemetry_log = &logger;
    services.loop_rates = &rates;
    FFBEngine e{services};
    LiveLoopRates::Write(rates.physics_hz, 399.5);
    Driver d{e};
    d.t.mDeltaTime = 0.0;  // flagged as invalid in every frame
    d.t.mSteeringRaw = 0.2;
    // The logger is attached but not started, so these calls push snapshots without producing
    // frames.
    d.Run(10);
    EXPECT_EQ(logger.FrameCount(), 0u);

    SessionInfo info;
    info.carBrand = "Brand";
    info.carClass = "Hypercar";
    info.track = "Track";
    logger.Start(info, dir);
    ASSERT_TRUE(logger.IsLogging());
    d.Run(30);
    // Taken before the bad torque is set. The queue was not drained earlier, so it holds 10 + 30 =
    // 40 snapshots, well under its limit of 100.
    std::vector<FFBSnapshot> snaps = e.TakeSnapshots();
    d.t.mSteeringShaftTorque = std::numeric_limits<double>::infinity();
    d.Run(3);  // early returns: no frames
    logger.Stop();
    EXPECT_EQ(logger.FrameCount(), 30u);

    const std::vector<TelemetryFrame> frames = ReadFrames(logger.FileName());
    ASSERT_EQ(frames.size(), 30u);
    // The last 30 of the 40 snapshots belong to the logged calls, so frame i and logged[i]
    // describe the same call.
    const std::vector<FFBSnapshot> logged(snaps.end() - 30, snaps.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TelemetryFrame& f = frames[i];
        // The record's own delta was 0, yet the frame carries the 2.5 ms step. The bad input is
        // still visible in WarnBits.
        EXPECT_DOUBLE_EQ(f.DeltaTime, 0.0025);
        EXPECT_FLOAT_EQ(f.RawSteering, 0.2f);
        EXPECT_FLOAT_EQ(f.Speed, 30.0f);
        EXPECT_FLOAT_EQ(f.FFBTotal, logged[i].total);
        EXPECT_FLOAT_EQ(f.FFBBase, logged[i].base);
        EXPECT_FLOAT_EQ(f.RawLoad[2], 4000.0f);
        // The slip angle is compared with the plain ratio of lateral patch velocity to speed, 0.1
        // / 30 = 0.00333.
        EXPECT_FLOAT_EQ(f.SlipAngle[0], 0.1f / 30.0f);
        EXPECT_FLOAT_EQ(f.SteeringRangeDeg, 9.4247f * 57.2957763671875f);
        EXPECT_FLOAT_EQ(f.SteeringAngleDeg, 0.2f * f.SteeringRangeDeg * 0.5f);
        EXPECT_FLOAT_EQ(f.TireRadius, 0.33f);
        EXPECT_FLOAT_EQ(f.PhysicsRate, 399.5f);
        EXPECT_FLOAT_EQ(f.SurfaceFL, 0.0f);
        EXPECT_EQ(f.WarnBits, kWarnDtInvalid);
        EXPECT_EQ(f.Marker, 0);
        // The clipping flag depends on the magnitude, so a force below -0.99 counts as clipped
        // just like one above 0.99.
        EXPECT_EQ(f.Clipping, std::fabs(logged[i].total) > 0.99f ? 1 : 0);
    }
    // Game time advances one 10 ms frame every fourth call.
    EXPECT_NEAR(frames.back().Time - frames.front().Time, 0.07, 1e-9);
    EXPECT_FLOAT_EQ(frames.front().DerivedYawAccel, 0.0f);
}

// Every frame field that carries an input channel carries its own: one call on a record whose
// channels all differ (and whose wheels differ), so a field filled from the wrong channel or the
// wrong wheel shows. On a first call the working values are the received ones (nothing to
// extrapolate from yet).
TEST(TelemetryFrames, EachFieldCarriesItsOwnChannel) {
    const std::string dir = std::string(RIMTOR_BINARY_DIR) + "/test_out/engine_frame_fields";
    std::filesystem::remove_all(dir);
    VehicleTelemetry t = MovingCar(31.0);
    t.mElapsedTime = 12.5;
    t.mLocalAcceleration[0] = 2.1;
    t.mLocalAcceleration[2] = -1.3;
    t.mLocalAngularVelocity[1] = 0.051;
    t.mLocalAngularAcceleration[1] = 0.61;
    t.mSteeringRaw = 0.12;
    t.mThrottleRaw = 0.63;
    t.mBrakeRaw = 0.07;
    t.mSteeringShaftTorque = 5.3;
    t.mPhysicalSteeringWheelRange = 9.0f;
    // This torque is an argument of the call and not part of the record. It differs from the shaft
    // torque of 5.3 so that a mix-up of the two sources shows.
    const float gameTorque = 0.27f;
    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& wh = t.mWheel[w];
        // Running k from 1 to 4 gives every wheel its own value per channel; wheel 2, for example,
        // has a load of 4030 and a lateral patch velocity of 0.143.
        const double k = w + 1;
        wh.mTireLoad = 4000.0 + 10.0 * k;
        wh.mPatchVelocityLat = 0.14 + 0.001 * k;
        wh.mPatchVelocityLong = 0.06 + 0.001 * k;
        wh.mRideHeight = 0.05 + 0.001 * k;
        wh.mSuspensionDeflection = 0.02 + 0.001 * k;
        wh.mSuspForce = 3500.0 + 10.0 * k;
        wh.mBrakePressure = 0.3 + 0.01 * k;
        wh.mWheelRotation = 90.0 + k;
        wh.mGripFract = 0.9 + 0.01 * k;
        wh.mSurfaceType = static_cast<unsigned char>(1 + w);
        // The radii are 33 to 36 cm, so a TireRadius of 0.33 m can only come from wheel 0.
        wh.mUndeflectedRadiusCm = static_cast<unsigned char>(33 + w);
    }

    TelemetryLogger logger;
    LiveLoopRates rates;
    EngineServices services = LoggedEngineServices();
    services.telemetry_log = &logger;
    services.loop_rates = &rates;
    FFBEngine e{services};
    LiveLoopRates::Write(rates.physics_hz, 398.0);
    SessionInfo info;
    logger.Start(info, dir);
    ASSERT_TRUE(logger.IsLogging());
    e.CalculateForce(&t, "Hypercar", "Test Car #1", gameTorque, true, 0.0025, 0);
    logger.Stop();
    const std::vector<TelemetryFrame> frames = ReadFrames(logger.FileName());
    ASSERT_EQ(frames.size(), 1u);
    const TelemetryFrame& f = frames[0];

    // Narrows the expected doubles the way a float field does, so both sides of a comparison carry
    // the same rounding.
    const auto F = [](double v) { return static_cast<float>(v); };
    EXPECT_DOUBLE_EQ(f.Time, 12.5);
    EXPECT_DOUBLE_EQ(f.DeltaTime, 0.0025);
    EXPECT_FLOAT_EQ(f.Speed, 31.0f);
    EXPECT_FLOAT_EQ(f.LatAccel, 2.1f);
    EXPECT_FLOAT_EQ(f.YawRate, 0.051f);
    EXPECT_FLOAT_EQ(f.Steering, 0.12f);
    EXPECT_FLOAT_EQ(f.Throttle, 0.63f);
    EXPECT_FLOAT_EQ(f.Brake, 0.07f);
    EXPECT_FLOAT_EQ(f.RawSteering, 0.12f);
    EXPECT_FLOAT_EQ(f.RawThrottle, 0.63f);
    EXPECT_FLOAT_EQ(f.RawBrake, 0.07f);
    EXPECT_FLOAT_EQ(f.RawLatAccel, 2.1f);
    EXPECT_FLOAT_EQ(f.RawLongAccel, -1.3f);
    EXPECT_FLOAT_EQ(f.RawGameYawAccel, 0.61f);
    EXPECT_FLOAT_EQ(f.ExtrapolatedYawAccel, 0.61f);
    EXPECT_FLOAT_EQ(f.RawGameShaftTorque, 5.3f);
    EXPECT_FLOAT_EQ(f.FFBShaftTorque, 5.3f);
    EXPECT_FLOAT_EQ(f.RawGameGenTorque, 0.27f);
    EXPECT_FLOAT_EQ(f.FFBGenTorque, 0.27f);
    EXPECT_FLOAT_EQ(f.SteeringRangeDeg, 9.0f * 57.2957763671875f);
    // Worked through: 9.0 rad is about 515.7 degrees, and 0.12 x 515.7 x 0.5 is about 30.9
    // degrees.
    EXPECT_FLOAT_EQ(f.SteeringAngleDeg, 0.12f * f.SteeringRangeDeg * 0.5f);
    EXPECT_FLOAT_EQ(f.TireRadius, 0.33f);  // the front-left wheel's
    EXPECT_FLOAT_EQ(f.SurfaceFL, 1.0f);
    EXPECT_FLOAT_EQ(f.SurfaceFR, 2.0f);
    EXPECT_FLOAT_EQ(f.PhysicsRate, 398.0f);
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(w);
        const WheelTelemetry& wh = t.mWheel[w];
        EXPECT_FLOAT_EQ(f.RawLoad[w], F(wh.mTireLoad));
        EXPECT_FLOAT_EQ(f.Load[w], F(wh.mTireLoad));
        EXPECT_FLOAT_EQ(f.RawSlipVelLat[w], F(wh.mPatchVelocityLat));
        // Divided by this car's 31 m/s, so wheel 0 gives 0.141 / 31 = 0.00455.
        EXPECT_FLOAT_EQ(f.SlipAngle[w], F(wh.mPatchVelocityLat) / 31.0f);
        EXPECT_FLOAT_EQ(f.RawSlipVelLong[w], F(wh.mPatchVelocityLong));
        EXPECT_FLOAT_EQ(f.RawRideHeight[w], F(wh.mRideHeight));
        EXPECT_FLOAT_EQ(f.RideHeight[w], F(wh.mRideHeight));
        EXPECT_FLOAT_EQ(f.RawSuspDeflection[w], F(wh.mSuspensionDeflection));
        EXPECT_FLOAT_EQ(f.SuspDeflection[w], F(wh.mSuspensionDeflection));
        EXPECT_FLOAT_EQ(f.RawSuspForce[w], F(wh.mSuspForce));
        EXPECT_FLOAT_EQ(f.RawBrakePressure[w], F(wh.mBrakePressure));
        EXPECT_FLOAT_EQ(f.RawRotation[w], F(wh.mWheelRotation));
        EXPECT_FLOAT_EQ(f.Grip[w], F(wh.mGripFract));
    }
}
