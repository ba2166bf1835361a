#pragma once
// Grip and load estimation: axle grip from the game's per-wheel grip with adaptive smoothing,
// smoothed slip angles, suspension-based tyre-load approximations, the combined-slip grip model
// and (front axle) the slope detector as fallbacks for cars whose channels arrive empty.
#include <cstdint>

#include "ffb/TyreGrip.h"

struct VehicleTelemetry;
struct WheelTelemetry;
class FFBEngine;

// The per-wheel estimates (ApproxFrontLoad, ApproxRearLoad, SlipRatio, RawSlipAngle,
// SuspensionForceRatio) and the axle evaluation itself are plain functions in TyreGrip.h;
// `vehicleClass` there is a VehicleClass value (0 Unknown ... 7 LMGT3) as identified on the last
// vehicle change (Normalization::m_vehicleClass).
class GripLoad {
public:
    // The front axle passes the received telemetry record (for the slope detector), the rear
    // axle passes none. Both pass front_load as the axle load.
    AxleGripResult EvaluateAxleGrip(FFBEngine& engine, const WheelTelemetry& left,
                                    const WheelTelemetry& right, double axleLoad, double speed,
                                    double dt, const char* vehicleName,
                                    const VehicleTelemetry* telemetry, bool isFront);
    // Grip estimate 0.05..1 from the combined lateral and longitudinal slip of one wheel.
    double CombinedSlipGrip(FFBEngine& engine, const WheelTelemetry& w, double slipAngle,
                            double& loadState, bool isFront, double speed, double dt);

    AxleGripState m_front;
    AxleGripState m_rear;
    // Smoothed axle slip angles of the last evaluations, for the snapshot and the telemetry log.
    double m_frontSlipAngle = 0.0;
    double m_rearSlipAngle = 0.0;
};
