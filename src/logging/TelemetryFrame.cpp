/*
 * Holds the column names of a telemetry frame in one compile-time table and joins them with commas
 * for the log header.
 */
#include "logging/TelemetryFrame.h"

#include <array>

namespace {

// Adjacent string literals merge, so RIMTOR_WHEELS("RawLoad") becomes four entries, RawLoadFL to
// RawLoadRR, in the order of the array elements.
#define RIMTOR_WHEELS(name) name "FL", name "FR", name "RL", name "RR"

// The names must stand in the order of the struct's members, since a reader pairs the nth name
// with the nth column. The explicit size makes a surplus name a compile error; the check below
// catches a shortage, not a swap.
constexpr std::array<const char*, kTelemetryFieldCount> kFieldNames = {
    "Time",
    "DeltaTime",
    "Speed",
    "LatAccel",
    "LongAccel",
    "YawRate",
    "Steering",
    "Throttle",
    "Brake",
    "RawSteering",
    "RawThrottle",
    "RawBrake",
    "RawLatAccel",
    "RawLongAccel",
    "RawGameYawAccel",
    "RawGameShaftTorque",
    "RawGameGenTorque",
    RIMTOR_WHEELS("RawLoad"),
    RIMTOR_WHEELS("RawSlipVelLat"),
    RIMTOR_WHEELS("RawSlipVelLong"),
    RIMTOR_WHEELS("RawRideHeight"),
    RIMTOR_WHEELS("RawSuspDeflection"),
    RIMTOR_WHEELS("RawSuspForce"),
    RIMTOR_WHEELS("RawBrakePressure"),
    RIMTOR_WHEELS("RawRotation"),
    RIMTOR_WHEELS("SlipAngle"),
    RIMTOR_WHEELS("SlipRatio"),
    RIMTOR_WHEELS("Grip"),
    RIMTOR_WHEELS("Load"),
    RIMTOR_WHEELS("RideHeight"),
    RIMTOR_WHEELS("SuspDeflection"),
    "CalcSlipAngleFront",
    "CalcSlipAngleRear",
    "CalcGripFront",
    "CalcGripRear",
    "GripDelta",
    "CalcRearLatForce",
    "SmoothedYawAccel",
    "LatLoadNorm",
    "dG_dt",
    "dAlpha_dt",
    "SlopeCurrent",
    "SlopeRaw",
    "SlopeNum",
    "SlopeDenom",
    "HoldTimer",
    "InputSlipSmooth",
    "SlopeSmoothed",
    "Confidence",
    "SurfaceFL",
    "SurfaceFR",
    "SlopeTorque",
    "SlewLimitedG",
    "SessionPeakTorque",
    "LongitudinalLoadFactor",
    "StructuralMult",
    "VibrationMult",
    "SteeringAngleDeg",
    "SteeringRangeDeg",
    "DebugFreq",
    "TireRadius",
    "FFBTotal",
    "FFBBase",
    "FFBUndersteerDrop",
    "FFBOversteerBoost",
    "FFBSoP",
    "FFBRearTorque",
    "FFBScrubDrag",
    "FFBYawKick",
    "FFBGyroDamping",
    "FFBRoadTexture",
    "FFBSlideTexture",
    "FFBLockupVibration",
    "FFBSpinVibration",
    "FFBBottomingCrunch",
    "FFBABSPulse",
    "FFBSoftLock",
    "ExtrapolatedYawAccel",
    "DerivedYawAccel",
    "FFBShaftTorque",
    "FFBGenTorque",
    "GripFactor",
    "SpeedGate",
    "FrontLoadPeakRef",
    RIMTOR_WHEELS("ApproxLoad"),
    "PhysicsRate",
    "Clipping",
    "WarnBits",
    "Marker",
};

#undef RIMTOR_WHEELS

// The list must name every column: a missing name leaves a null at the end.
constexpr bool AllNamed() {
    // Elements without an initializer are null pointers, so 133 names would leave the last of the
    // 134 entries null and stop the build.
    for (const char* n : kFieldNames)
        if (n == nullptr) return false;
    return true;
}
static_assert(AllNamed(), "a frame column has no name");

}  // namespace

std::string TelemetryFieldList() {
    std::string out;
    for (size_t i = 0; i < kFieldNames.size(); ++i) {
        // The comma goes before every name but the first, so the list has no trailing separator
        // that would read as an empty extra column.
        if (i) out += ',';
        out += kFieldNames[i];
    }
    return out;
}
