#include "ffb/InputConditioning.h"

#include <cmath>

namespace {

constexpr double kDefaultDt = 0.0025;

bool Finite(double v) { return std::isfinite(v); }

// A field of a game record, passed and returned by value: the records are packed, so a reference
// to one of their doubles may be misaligned. Sets *replaced when it replaced.
double Cleaned(double v, bool* replaced = nullptr) {
    if (Finite(v)) return v;
    if (replaced) *replaced = true;
    return 0.0;
}

}  // namespace

bool CoreInputsFinite(const VehicleTelemetry& in, float gameTorque) {
    return Finite(in.mSteeringRaw) && Finite(in.mLocalAngularVelocity[1]) && Finite(in.mLocalAcceleration[0]) &&
           Finite(in.mLocalAcceleration[2]) && Finite(in.mSteeringShaftTorque) && Finite(gameTorque);
}

CallTiming TimeCall(double dt, double elapsedTime, double gameDeltaTime, double& lastElapsed) {
    CallTiming t;
    if (dt > 0.0 && elapsedTime == lastElapsed) {
        t.new_frame = false;
    } else {
        lastElapsed = elapsedTime;
        if (!(dt > 0.0)) dt = gameDeltaTime;
    }
    if (!(dt >= 0.0001) || !(dt <= 1.0)) dt = kDefaultDt;
    t.dt = dt;
    return t;
}

bool SanitizeCopy(VehicleTelemetry& c) {
    c.mThrottleRaw = Cleaned(c.mThrottleRaw);
    c.mBrakeRaw = Cleaned(c.mBrakeRaw);
    c.mLocalAngularAcceleration[1] = Cleaned(c.mLocalAngularAcceleration[1]);
    for (int i = 0; i < 3; ++i) c.mLocalVelocity[i] = Cleaned(c.mLocalVelocity[i]);
    bool wheelReplaced = false;
    for (WheelTelemetry& w : c.mWheel) {
        w.mTireLoad = Cleaned(w.mTireLoad, &wheelReplaced);
        w.mGripFract = Cleaned(w.mGripFract, &wheelReplaced);
        w.mSuspForce = Cleaned(w.mSuspForce, &wheelReplaced);
        w.mVerticalTireDeflection = Cleaned(w.mVerticalTireDeflection, &wheelReplaced);
        w.mPatchVelocityLat = Cleaned(w.mPatchVelocityLat, &wheelReplaced);
        w.mPatchVelocityLong = Cleaned(w.mPatchVelocityLong, &wheelReplaced);
        w.mWheelRotation = Cleaned(w.mWheelRotation, &wheelReplaced);
        w.mBrakePressure = Cleaned(w.mBrakePressure, &wheelReplaced);
        // Further channels the effects read; a corrupt one would otherwise poison their
        // smoothing states and mute the wheel for good.
        w.mSuspensionDeflection = Cleaned(w.mSuspensionDeflection);
        w.mRideHeight = Cleaned(w.mRideHeight);
        w.mGroundVelocityLong = Cleaned(w.mGroundVelocityLong);
        w.mLateralForce = Cleaned(w.mLateralForce);
    }
    c.mDeltaTime = Cleaned(c.mDeltaTime);
    // Texts go into messages; the game may fill a field without a terminator.
    c.mVehicleName[sizeof(c.mVehicleName) - 1] = '\0';
    c.mTrackName[sizeof(c.mTrackName) - 1] = '\0';
    c.mLocalAcceleration[1] = Cleaned(c.mLocalAcceleration[1]);
    if (!std::isfinite(c.mPhysicalSteeringWheelRange)) c.mPhysicalSteeringWheelRange = 0.0f;
    return wheelReplaced;
}
