/*
 * Connects the engine's settings and slope detector to the free EvaluateAxleGrip function, which
 * does the real work. Each call converts the settings, picks the state of the requested axle and
 * stores the resulting slip angle for later readers. A front call can also hand over the detector
 * through a short-lived adapter.
 */
#include "ffb/GripLoad.h"

#include "ffb/Gravity.h"
#include "ffb/SlopeDetector.h"
#include "game/SharedMemoryLayout.h"
#include "settings/Settings.h"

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

// The slope detector, fed with the lateral G of the record as the game delivered it.
class DetectorSlope : public SlopeGripSource {
public:
    DetectorSlope(SlopeDetector& d, const FfbSettings& s, const VehicleTelemetry& rec)
        : m_detector(d), m_settings(s), m_record(rec) {}
    double SlopeGrip(double axleSlipAngle, double dt) override {
        // Dividing by 9.81 turns 19.62 m/s^2 into the 2 G the detector is fed.
        return m_detector.UpdateSlope(m_settings, m_record.mLocalAcceleration[0] / kGravity, axleSlipAngle, dt,
                                      &m_record);
    }

private:
    SlopeDetector& m_detector;
    const FfbSettings& m_settings;
    const VehicleTelemetry& m_record;
};

}  // namespace

AxleGripResult GripLoad::EvaluateAxleGrip(const FfbSettings& s, const WheelTelemetry& left, const WheelTelemetry& right,
                                          AxleGripInput in, SlopeDetector* slope, const VehicleTelemetry* telemetry,
                                          bool isFront) {
    AxleGripResult res;
    if (isFront && telemetry && slope) {
        DetectorSlope source(*slope, s, *telemetry);
        // The adapter lives only in this block, so the pointer must not be kept beyond the
        // evaluation. `in` is a by-value copy, so the caller's struct stays unchanged.
        in.slope = &source;
        res = ::EvaluateAxleGrip(m_front, left, right, in, ParamsFrom(s));
    } else {
        res = ::EvaluateAxleGrip(isFront ? m_front : m_rear, left, right, in, ParamsFrom(s));
    }
    // Kept for the snapshot and the telemetry log.
    (isFront ? m_frontSlipAngle : m_rearSlipAngle) = res.slip_angle;
    return res;
}
