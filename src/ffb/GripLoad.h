#pragma once
// Grip and load estimation: axle grip from the game's per-wheel grip with adaptive smoothing,
// smoothed slip angles, suspension-based tyre-load approximations, the combined-slip grip model
// and (front axle) the slope detector as fallbacks for cars whose channels arrive empty.
#include <cstdint>

#include "ffb/TyreGrip.h"

struct VehicleTelemetry;
struct WheelTelemetry;
struct FfbSettings;
class SlopeDetector;

// The per-wheel estimates (ApproxFrontLoad, ApproxRearLoad, SlipRatio, RawSlipAngle,
// SuspensionForceRatio) and the axle evaluation itself are plain functions in TyreGrip.h;
// `vehicleClass` there is a VehicleClass value (0 Unknown ... 7 LMGT3) as identified on the last
// vehicle change (Normalization::m_vehicleClass).
class GripLoad {
public:
    // `in` carries this call's axle load (both axles pass front_load), speed, time step, vehicle
    // name and class and the axle's static load. The front axle passes the slope detector and
    // the received telemetry record (the detector reads its lateral G); the rear axle passes
    // neither.
    AxleGripResult EvaluateAxleGrip(const FfbSettings& s, const WheelTelemetry& left, const WheelTelemetry& right,
                                    AxleGripInput in, SlopeDetector* slope, const VehicleTelemetry* telemetry,
                                    bool isFront);

    // A new car: each axle warns again when its grip data is missing.
    void ClearMissingWarnings() {
        m_front.grip_missing_warned = false;
        m_rear.grip_missing_warned = false;
    }

    AxleGripState m_front;
    AxleGripState m_rear;
    // Smoothed axle slip angles of the last evaluations, for the snapshot and the telemetry log.
    double m_frontSlipAngle = 0.0;
    double m_rearSlipAngle = 0.0;
};
