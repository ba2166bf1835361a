/*
 * Computes each record from its arguments alone, so equal arguments give identical telemetry, with
 * one slow sine of the simulated time moving the signals that vary.
 */
#pragma once
// A plausible moving-car telemetry record for engine-level tests: a GT car cornering gently at
// the given speed, with the game's 100 Hz frame clock derived from the call index (400 Hz calls).
#include "game/SharedMemoryLayout.h"

#include <cmath>
#include <cstring>

inline VehicleTelemetry MovingCar(int call, double speed, const char* name = "Test GT3 #1") {
    VehicleTelemetry t{};
    // Integer division repeats each frame for four calls: calls 0 to 3 give time 10.00, call 4
    // gives 10.01.
    const int frame = call / 4;
    const double time = 10.0 + frame * 0.01;
    t.mDeltaTime = 0.01;
    t.mElapsedTime = time;
    // The record starts zeroed, so copying at most size minus one bytes keeps a long name
    // terminated.
    std::strncpy(t.mVehicleName, name, sizeof(t.mVehicleName) - 1);
    std::strncpy(t.mTrackName, "Test Track", sizeof(t.mTrackName) - 1);
    const double wobble = std::sin(time * 2.0);
    // Negative here, while mGroundVelocityLong below carries the same speed as positive.
    t.mLocalVelocity[2] = -speed;
    t.mLocalAcceleration[0] = 6.0 + wobble;
    t.mLocalAcceleration[1] = 0.2;
    t.mLocalAcceleration[2] = -1.0;
    t.mLocalAngularVelocity[1] = 0.3 + 0.05 * wobble;
    t.mLocalAngularAcceleration[1] = 0.1 * wobble;
    t.mThrottleRaw = 0.6;
    t.mBrakeRaw = 0.0;
    t.mSteeringRaw = 0.12 + 0.02 * wobble;
    t.mSteeringShaftTorque = 6.0 + 1.5 * wobble;
    t.mPhysicalSteeringWheelRange = 9.42f;
    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& wh = t.mWheel[w];
        wh.mSuspensionDeflection = 0.03;
        wh.mRideHeight = 0.05;
        wh.mSuspForce = 3500.0 + 200.0 * wobble;
        wh.mBrakePressure = 0.0;
        // Rolling speed over a 0.34 radius, which must match mUndeflectedRadiusCm: 34 m/s gives
        // 100 rad/s.
        wh.mWheelRotation = speed / 0.34;
        wh.mPatchVelocityLat = 0.4 + 0.1 * wobble;
        wh.mPatchVelocityLong = 0.05;
        wh.mGroundVelocityLong = speed;
        wh.mLateralForce = 3000.0;
        wh.mTireLoad = 4200.0 + 300.0 * wobble;
        wh.mGripFract = 0.9;
        wh.mUndeflectedRadiusCm = 34;
        wh.mVerticalTireDeflection = 0.006;
    }
    return t;
}
