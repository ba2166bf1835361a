// Corrupt telemetry, one input at a time: the force stays finite and within -1..1 on the bad call,
// and shortly afterwards the engine agrees with one that never saw the bad sample.
#include "ffb/FFBEngine.h"

#include "support/CarRecord.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "support/LoggedEngine.h"

namespace {

// The step in seconds: 2.5 ms, or 400 calls per second.
constexpr double kDt = 0.0025;

// One way to spoil a call. The setter receives all three things a call is fed with, the record,
// the game torque and the time step, and overwrites just its own target, so one table can cover
// fields and arguments alike.
struct Input {
    std::string name;
    std::function<void(VehicleTelemetry&, float&, double&, double)> set;
};

// The records are packed: a field reached through a member pointer may be misaligned, so it is
// written bytewise.
void Store(void* field, double v) { std::memcpy(field, &v, sizeof v); }

// Builds the table of inputs to spoil. The helpers capture the table by reference because they run
// only in here, while the stored setters capture their member pointer by value because they are
// called after this function has returned.
std::vector<Input> Inputs() {
    std::vector<Input> in;
    auto rec = [&](const char* name, double VehicleTelemetry::*field) {
        in.push_back({name, [field](VehicleTelemetry& t, float&, double&, double v) { Store(&(t.*field), v); }});
    };
    // Makes an entry for a single axis, named like "mLocalVelocity[2]", so a failure points at the
    // component.
    auto vec = [&](const char* name, double(VehicleTelemetry::*field)[3], int i) {
        in.push_back({std::string(name) + "[" + std::to_string(i) + "]",
                      [field, i](VehicleTelemetry& t, float&, double&, double v) { Store(&(t.*field)[i], v); }});
    };
    // Spoils the channel on all wheels in the same call, so no wheel with a good value is left for
    // the engine to lean on.
    auto wheel = [&](const char* name, double WheelTelemetry::*field) {
        in.push_back({std::string("all wheels ") + name, [field](VehicleTelemetry& t, float&, double&, double v) {
                          for (auto& w : t.mWheel) Store(&(w.*field), v);
                      }});
    };
    rec("mDeltaTime", &VehicleTelemetry::mDeltaTime);
    rec("mElapsedTime", &VehicleTelemetry::mElapsedTime);
    for (int i = 0; i < 3; ++i) {
        vec("mLocalVelocity", &VehicleTelemetry::mLocalVelocity, i);
        vec("mLocalAcceleration", &VehicleTelemetry::mLocalAcceleration, i);
        vec("mLocalAngularVelocity", &VehicleTelemetry::mLocalAngularVelocity, i);
        vec("mLocalAngularAcceleration", &VehicleTelemetry::mLocalAngularAcceleration, i);
    }
    rec("mThrottleRaw", &VehicleTelemetry::mThrottleRaw);
    rec("mBrakeRaw", &VehicleTelemetry::mBrakeRaw);
    rec("mSteeringRaw", &VehicleTelemetry::mSteeringRaw);
    rec("mSteeringShaftTorque", &VehicleTelemetry::mSteeringShaftTorque);
    // A float member, which the double member pointers of the helpers cannot address, so it gets
    // its own setter.
    in.push_back({"mPhysicalSteeringWheelRange", [](VehicleTelemetry& t, float&, double&, double v) {
                      t.mPhysicalSteeringWheelRange = static_cast<float>(v);
                  }});
    wheel("mSuspensionDeflection", &WheelTelemetry::mSuspensionDeflection);
    wheel("mRideHeight", &WheelTelemetry::mRideHeight);
    wheel("mSuspForce", &WheelTelemetry::mSuspForce);
    wheel("mBrakePressure", &WheelTelemetry::mBrakePressure);
    wheel("mWheelRotation", &WheelTelemetry::mWheelRotation);
    wheel("mPatchVelocityLat", &WheelTelemetry::mPatchVelocityLat);
    wheel("mPatchVelocityLong", &WheelTelemetry::mPatchVelocityLong);
    wheel("mGroundVelocityLong", &WheelTelemetry::mGroundVelocityLong);
    wheel("mLateralForce", &WheelTelemetry::mLateralForce);
    wheel("mTireLoad", &WheelTelemetry::mTireLoad);
    wheel("mGripFract", &WheelTelemetry::mGripFract);
    wheel("mVerticalTireDeflection", &WheelTelemetry::mVerticalTireDeflection);
    // The last two entries spoil arguments of the call and leave the record as it was.
    in.push_back({"game torque", [](VehicleTelemetry&, float& g, double&, double v) { g = static_cast<float>(v); }});
    in.push_back({"dt argument", [](VehicleTelemetry&, float&, double& dt, double v) { dt = v; }});
    return in;
}

// A set of engine settings. It is applied to both engines of a pair, so the bad sample stays the
// only difference between them.
struct Profile {
    const char* name;
    std::function<void(FFBEngine&)> apply;
};

double Call(FFBEngine& e, const VehicleTelemetry& t, float gameTorque, double dt) {
    return e.CalculateForce(&t, "GT3", t.mVehicleName, gameTorque, true, dt, 0);
}

}  // namespace

TEST(EngineRobustness, EachInputCorruptInTurnGivesABoundedForceAndNoLastingEffect) {
    LogCapture log;  // keeps the diagnostics out of the console
    // The huge values are finite and pass a plain isfinite check, so they need range handling of
    // their own. Zero is an ordinary number that stands for a channel dropping out for one call.
    const double bads[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300,
                           -1e300,
                           0.0};
    // Filters and normalization work from earlier samples, so a bad value that got into their
    // state could outlive its call. The last profile makes the game torque argument the force
    // source.
    const Profile profiles[] = {
        {"defaults", [](FFBEngine&) {}},
        {"filters and normalization on",
         [](FFBEngine& e) {
             e.SettingsForTest().flatspot_suppression = true;
             e.SettingsForTest().static_notch_enabled = true;
             e.SettingsForTest().steering_shaft_smoothing = 0.01f;
             e.SettingsForTest().dynamic_normalization_enabled = true;
             e.SettingsForTest().auto_load_normalization_enabled = true;
             e.SettingsForTest().safety_window_duration = 0.2f;
         }},
        {"game torque source", [](FFBEngine& e) { e.SettingsForTest().torque_source = 1; }},
    };
    // The force is checked at call 400, the bad sample comes at call 401, and the 298 calls after
    // it give the engine about 0.75 s to recover.
    constexpr int kWarmup = 400, kBadCall = 401, kEnd = 700;

    for (const Profile& profile : profiles) {
        for (const Input& input : Inputs()) {
            for (double bad : bads) {
                SCOPED_TRACE(testing::Message() << profile.name << ": " << input.name << " = " << bad);
                // A fresh pair for each combination, so nothing left by one bad value can
                // influence the next case.
                auto hit = std::make_unique<FFBEngine>(LoggedEngineServices());
                auto ref = std::make_unique<FFBEngine>(LoggedEngineServices());
                profile.apply(*hit);
                profile.apply(*ref);
                double outHit = 0.0, outRef = 0.0;
                for (int i = 0; i < kEnd; ++i) {
                    // The record and both arguments are rebuilt on each pass, which limits the
                    // corruption to one call.
                    VehicleTelemetry t = MovingCar(i, 30.0);
                    float gameTorque = 0.3f;
                    double dt = kDt;
                    // The reference must run before the setter, because both engines are given the
                    // same local record and it would otherwise see the bad value too.
                    outRef = Call(*ref, t, gameTorque, dt);
                    if (i == kBadCall) input.set(t, gameTorque, dt, bad);
                    outHit = Call(*hit, t, gameTorque, dt);
                    // Checked on every call and not just the bad one, since a spoiled filter state
                    // could surface later.
                    ASSERT_TRUE(std::isfinite(outHit)) << "call " << i;
                    ASSERT_LE(std::fabs(outHit), 1.0) << "call " << i;
                    if (i == kWarmup) {
                        // Without this check, two engines that both output about zero would agree
                        // and the comparison would prove nothing.
                        ASSERT_GT(std::fabs(outRef), 0.05) << "the fixture must produce force";
                    }
                }
                // Compares the last call only. The outputs may differ while the engine recovers,
                // but they must have met again by then.
                EXPECT_NEAR(outHit, outRef, 0.02);
            }
        }
    }
}
