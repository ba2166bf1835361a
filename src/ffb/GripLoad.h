#pragma once
// Grip and load estimation: axle grip from the game's per-wheel grip with adaptive smoothing,
// smoothed slip angles, suspension-based tyre-load approximations, the combined-slip grip model
// and (front axle) the slope detector as fallbacks for cars whose channels arrive empty.
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `filters`.
#include <cstdint>

struct VehicleTelemetry;
struct WheelTelemetry;
class FFBEngine;

// `vehicleClass` below is a VehicleClass value (0 Unknown ... 7 LMGT3) as identified on the
// last vehicle change (Normalization::m_vehicleClass).
double SuspensionForceRatio(int vehicleClass);
double ApproxFrontLoad(const WheelTelemetry& w, int vehicleClass);
double ApproxRearLoad(const WheelTelemetry& w, int vehicleClass);
double SlipRatio(const WheelTelemetry& w);
// Mean of the two wheels' unsmoothed slip angles, rad.
double RawSlipAngle(const WheelTelemetry& left, const WheelTelemetry& right);

struct AxleGripResult {
    double grip = 1.0;          // smoothed axle grip 0..1
    std::uint8_t fallback = 0;  // the game's grip was missing and an estimate was used
    double raw_grip = 0.0;      // load-weighted mGripFract of the two wheels
    double slip_angle = 0.0;    // mean of the two smoothed slip angles, rad
};

struct AxleGripState {
    double slip_angle[2] = {0.0, 0.0};  // smoothed, left and right wheel
    double load[2] = {0.0, 0.0};        // smoothed load for the grip model
    double smoothed_grip = 1.0;
    bool grip_missing_warned = false;  // per vehicle
};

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
