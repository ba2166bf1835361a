#include "ffb/GripLoad.h"

#include "ffb/FFBEngine.h"
#include "ffb/Gravity.h"
#include "game/SharedMemoryLayout.h"

namespace {

GripParams ParamsFrom(const FfbSettings& s) {
    GripParams p;
    p.slip_angle_smoothing = s.slip_angle_smoothing;
    p.grip_smoothing_steady = s.grip_smoothing_steady;
    p.grip_smoothing_fast = s.grip_smoothing_fast;
    p.grip_smoothing_sensitivity = s.grip_smoothing_sensitivity;
    p.optimal_slip_angle = s.optimal_slip_angle;
    p.optimal_slip_ratio = s.optimal_slip_ratio;
    p.slope_detection_enabled = s.slope_detection_enabled;
    return p;
}

// The engine's slope detector, fed with the lateral G of the record as the game delivered it.
class EngineSlope : public SlopeGripSource {
public:
    EngineSlope(FFBEngine& e, const VehicleTelemetry& rec) : m_engine(e), m_record(rec) {}
    double SlopeGrip(double axleSlipAngle, double dt) override {
        return m_engine.m_slope.UpdateSlope(m_engine, m_record.mLocalAcceleration[0] / kGravity, axleSlipAngle, dt,
                                            &m_record);
    }

private:
    FFBEngine& m_engine;
    const VehicleTelemetry& m_record;
};

}  // namespace

AxleGripResult GripLoad::EvaluateAxleGrip(FFBEngine& engine, const WheelTelemetry& left, const WheelTelemetry& right,
                                          double axleLoad, double speed, double dt, const char* vehicleName,
                                          const VehicleTelemetry* telemetry, bool isFront) {
    AxleGripInput in;
    in.axle_load = axleLoad;
    in.speed = speed;
    in.dt = dt;
    in.vehicle_name = vehicleName;
    in.vehicle_class = engine.m_norm.m_vehicleClass;
    in.static_load = isFront ? engine.m_norm.m_staticFront : engine.m_norm.m_staticRear;

    AxleGripResult res;
    if (isFront && telemetry) {
        EngineSlope slope(engine, *telemetry);
        in.slope = &slope;
        res = ::EvaluateAxleGrip(m_front, left, right, in, ParamsFrom(engine));
    } else {
        res = ::EvaluateAxleGrip(isFront ? m_front : m_rear, left, right, in, ParamsFrom(engine));
    }
    // Kept for the snapshot and the telemetry log.
    (isFront ? m_frontSlipAngle : m_rearSlipAngle) = res.slip_angle;
    return res;
}

double GripLoad::CombinedSlipGrip(FFBEngine& engine, const WheelTelemetry& w, double slipAngle, double& loadState,
                                  bool isFront, double speed, double dt) {
    CombinedSlipInput in;
    in.vehicle_class = engine.m_norm.m_vehicleClass;
    in.use_approximated_load = (isFront ? m_front : m_rear).grip_missing_warned;
    in.static_load = isFront ? engine.m_norm.m_staticFront : engine.m_norm.m_staticRear;
    in.speed = speed;
    in.dt = dt;
    in.optimal_slip_angle = engine.optimal_slip_angle;
    in.optimal_slip_ratio = engine.optimal_slip_ratio;
    return ::CombinedSlipGrip(w, slipAngle, loadState, in);
}
