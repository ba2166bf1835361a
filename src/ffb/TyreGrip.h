#pragma once
// Axle grip and tyre-load estimation from per-wheel telemetry, with the fallbacks used when the
// game leaves mGripFract or mTireLoad empty (encrypted cars): a suspension-based load
// approximation and a combined-slip grip model.
#include <cstdint>

struct WheelTelemetry;
class ILogSink;

struct AxleGripResult {
    double grip = 1.0;        // smoothed, 0..1
    uint8_t fallback = 0;     // the game's grip was missing
    double raw_grip = 0.0;    // load-weighted mGripFract
    double slip_angle = 0.0;  // mean smoothed slip angle, rad
};

struct AxleGripState {
    double slip_angle[2] = {0.0, 0.0};  // smoothed, left and right wheel, rad
    double load[2] = {0.0, 0.0};        // smoothed loads of the grip model, N
    double smoothed_grip = 1.0;
    bool grip_missing_warned = false;  // per vehicle
};

struct GripParams {
    double slip_angle_smoothing = 0.002;
    double grip_smoothing_steady = 0.05;
    double grip_smoothing_fast = 0.005;
    double grip_smoothing_sensitivity = 0.1;
    double optimal_slip_angle = 0.1;
    double optimal_slip_ratio = 0.12;
    bool slope_detection_enabled = false;
};

// The slope detector as seen by the front axle's evaluation: fed every call at speed, whether or
// not its grip is used.
class SlopeGripSource {
public:
    virtual ~SlopeGripSource() = default;
    virtual double SlopeGrip(double axleSlipAngle, double dt) = 0;
};

// Share of the suspension force that reaches the tyre, by class.
double SuspensionForceRatio(int vehicleClass);
double ApproxFrontLoad(const WheelTelemetry& w, int vehicleClass);
double ApproxRearLoad(const WheelTelemetry& w, int vehicleClass);
double SlipRatio(const WheelTelemetry& w);
// The mean of one axle's two wheels.
inline double Mean2(double a, double b) { return 0.5 * (a + b); }
double RawSlipAngle(const WheelTelemetry& left, const WheelTelemetry& right);

struct CombinedSlipInput {
    int vehicle_class = 0;
    bool use_approximated_load = false;  // once the grip-missing warning was given
    double static_load = 0.0;            // the axle's learned static load, N
    double speed = 0.0;                  // m/s
    double dt = 0.0025;
    double optimal_slip_angle = 0.1;
    double optimal_slip_ratio = 0.12;
};

// Grip estimate 0.05..1 from lateral and longitudinal slip; loadState is the wheel's smoothed load.
double CombinedSlipGrip(const WheelTelemetry& w, double slipAngle, double& loadState, const CombinedSlipInput& in);

struct AxleGripInput {
    double axle_load = 0.0;  // N
    double speed = 0.0;      // m/s
    double dt = 0.0025;
    const char* vehicle_name = "";
    int vehicle_class = 0;
    double static_load = 0.0;          // the axle's learned static load, N
    SlopeGripSource* slope = nullptr;  // front axle with a telemetry record only
    ILogSink* log = nullptr;           // the missing-grip warning; none: not reported
};

AxleGripResult EvaluateAxleGrip(AxleGripState& state, const WheelTelemetry& left, const WheelTelemetry& right,
                                const AxleGripInput& in, const GripParams& p);
