/*
 * Estimates the grip of one axle per call from the telemetry of its two wheels. EvaluateAxleGrip
 * takes the reported grip, or a fallback when a loaded axle reports none, and passes it through an
 * adaptive low-pass. The fallback is the slope source when that is enabled and present, otherwise
 * the mean of two CombinedSlipGrip results. Slip angles, wheel loads, smoothed grip and the
 * warning flag live in the caller's AxleGripState, which must persist between calls and belong to
 * one axle.
 */
#include "ffb/TyreGrip.h"

#include "ffb/PlausibleRange.h"
#include "ffb/VehicleClassTables.h"
#include "game/SharedMemoryLayout.h"
#include "logging/LogSink.h"

#include <algorithm>
#include <cmath>

namespace {

double SlipAngleOf(const WheelTelemetry& w) {
    // The 0.5 m/s floor avoids huge angles from tiny speeds at standstill, and the magnitude keeps
    // reversing from turning the angle towards 180 degrees.
    return std::atan2(w.mPatchVelocityLat, std::max(0.5, std::fabs(w.mGroundVelocityLong)));
}

}  // namespace

double SuspensionForceRatio(int vehicleClass) { return TyreConstantsForClass(vehicleClass).susp_force_ratio; }

double ApproxFrontLoad(const WheelTelemetry& w, int vehicleClass) {
    const TyreClassConstants c = TyreConstantsForClass(vehicleClass);
    // A lifted wheel can make the linear estimate negative; a tyre cannot pull on the road, so it
    // ends at zero.
    return std::max(0.0, c.susp_force_ratio * w.mSuspForce + c.unsprung_front);
}

double ApproxRearLoad(const WheelTelemetry& w, int vehicleClass) {
    const TyreClassConstants c = TyreConstantsForClass(vehicleClass);
    return std::max(0.0, c.susp_force_ratio * w.mSuspForce + c.unsprung_rear);
}

double SlipRatio(const WheelTelemetry& w) {
    return w.mPatchVelocityLong / std::max(0.5, std::fabs(w.mGroundVelocityLong));
}

double RawSlipAngle(const WheelTelemetry& left, const WheelTelemetry& right) {
    return 0.5 * (SlipAngleOf(left) + SlipAngleOf(right));
}

double CombinedSlipGrip(const WheelTelemetry& w, double slipAngle, double& loadState, const CombinedSlipInput& in) {
    const TyreClassConstants c = TyreConstantsForClass(in.vehicle_class);
    // The front unsprung constant for either axle: the model only needs a plausible scale.
    const double estimate = in.use_approximated_load
                                ? std::max(0.0, c.susp_force_ratio * w.mSuspForce + c.unsprung_front)
                                : w.mTireLoad;
    // An implausible load leaves the state as it was, so a bad sample holds the last load. Good
    // ones follow with a time constant of 0.05 s.
    if (PlausibleLoad(estimate)) loadState += in.dt / (in.dt + 0.05) * (estimate - loadState);
    if (!std::isfinite(loadState)) loadState = 0.0;

    // The added 1 N keeps an unset static load from dividing by zero. The clamp limits the scale
    // below to about 0.63 to 1.59; at twice the static load, the slip angle for peak grip grows by
    // about 26 percent.
    const double x = std::clamp(loadState / (in.static_load + 1.0), 0.25, 4.0);
    const double scale = std::pow(x, 0.333);
    const double lateral = std::fabs(slipAngle) / (in.optimal_slip_angle * scale);

    double longitudinal = 0.0;
    // Near standstill the wheel speed difference is mostly noise, so only lateral slip counts
    // below 2 m/s.
    if (std::fabs(in.speed) >= 2.0) {
        double r = w.mUndeflectedRadiusCm / 100.0;
        // A radius under 10 cm is not believable for a car wheel, so 0.33 m stands in; a zero
        // would look like a locked wheel.
        if (r < 0.1) r = 0.33;
        const double s = (r * w.mWheelRotation - in.speed) / std::max(1.0, std::fabs(in.speed));
        longitudinal = std::fabs(s) / in.optimal_slip_ratio;
    }

    const double m = std::sqrt(lateral * lateral + longitudinal * longitudinal);
    // Combined slip of 1 gives 0.95 / 2 + 0.05 = 0.525 and slip of 2 about 0.106. The fourth power
    // keeps grip near 1 at small slip and drops it quickly beyond the optimum.
    const double grip = 0.95 / (m * m * m * m + 1.0) + 0.05;
    return std::isfinite(grip) ? grip : 0.05;
}

AxleGripResult EvaluateAxleGrip(AxleGripState& st, const WheelTelemetry& l, const WheelTelemetry& r,
                                const AxleGripInput& in, const GripParams& p) {
    AxleGripResult res;

    // 1. Load-weighted grip of the two wheels; a plain mean when the axle is unloaded.
    const double loadSum = l.mTireLoad + r.mTireLoad;
    // Weighting lets the wheel that carries the axle dominate: grips of 1.0 at 3000 N and 0.5 at
    // 1000 N give 0.875.
    const double raw = loadSum > 1.0 ? (l.mGripFract * l.mTireLoad + r.mGripFract * r.mTireLoad) / loadSum
                                     : (l.mGripFract + r.mGripFract) * 0.5;
    res.raw_grip = raw;
    double grip = raw;

    // 2. Smoothed slip angles.
    const double alpha = std::clamp(in.dt / (std::max(p.slip_angle_smoothing, 0.0001) + in.dt), 0.001, 1.0);
    st.slip_angle[0] += alpha * (SlipAngleOf(l) - st.slip_angle[0]);
    st.slip_angle[1] += alpha * (SlipAngleOf(r) - st.slip_angle[1]);
    if (!std::isfinite(st.slip_angle[0])) st.slip_angle[0] = 0.0;
    if (!std::isfinite(st.slip_angle[1])) st.slip_angle[1] = 0.0;
    res.slip_angle = 0.5 * (st.slip_angle[0] + st.slip_angle[1]);

    // 3. Slope estimate; the detector runs whenever it can, so its history stays current.
    double estimate = 1.0;
    // This has to follow the slip smoothing above, because the source is fed the axle's new mean
    // angle.
    if (in.slope && in.speed >= 5.0) estimate = in.slope->SlopeGrip(res.slip_angle, in.dt);

    // 4. A loaded axle that reports no grip at all has its channel missing.
    if (raw < 0.0001 && in.axle_load > 100.0) {
        res.fallback = 1;
        if (in.speed < 5.0) {
            estimate = 1.0;  // a parked or crawling car never reports a grip loss
        } else if (!(p.slope_detection_enabled && in.slope)) {
            CombinedSlipInput cs;
            cs.vehicle_class = in.vehicle_class;
            // The flag is set further down, so the first fallback call still uses the reported
            // tyre load and later calls use the suspension estimate.
            cs.use_approximated_load = st.grip_missing_warned;
            cs.static_load = in.static_load;
            cs.speed = in.speed;
            cs.dt = in.dt;
            cs.optimal_slip_angle = p.optimal_slip_angle;
            cs.optimal_slip_ratio = p.optimal_slip_ratio;
            estimate = 0.5 * (CombinedSlipGrip(l, st.slip_angle[0], st.load[0], cs) +
                              CombinedSlipGrip(r, st.slip_angle[1], st.load[1], cs));
        }
        grip = std::clamp(estimate, 0.0, 1.0);
        if (!st.grip_missing_warned) {
            LogTo(in.log, false,
                  "Warning: Data for mGripFract from the game seems to be missing for this car (%s). (Likely "
                  "Encrypted/DLC Content). A fallback estimation will be used.",
                  in.vehicle_name ? in.vehicle_name : "");
            // Set even when there is no log, because the choice of load source above depends on it
            // as well.
            st.grip_missing_warned = true;
        }
    }

    // 5. Adaptive smoothing: large changes follow with the fast time constant, small ones with the
    //    steady one.
    // mGripFract is a fraction; an absurd value must not drag the smoothing state far away.
    grip = std::isfinite(grip) ? std::clamp(grip, 0.0, 1.0) : st.smoothed_grip;
    const double d = grip - st.smoothed_grip;
    // Blends the time constants by the size of the change. With the default parameters a change of
    // 0.05 gives j = 0.5 and tau = 0.0275 s; from 0.1 upwards the fast constant applies.
    const double j = std::min(std::fabs(d) / (p.grip_smoothing_sensitivity + 1e-6), 1.0);
    const double tau = p.grip_smoothing_steady + j * (p.grip_smoothing_fast - p.grip_smoothing_steady);
    const double a = std::clamp(in.dt / (tau + in.dt + 1e-9), 0.0, 1.0);
    st.smoothed_grip += a * d;
    // A NaN would otherwise stay in the state for good, since each call builds on the last; full
    // grip is the restart value.
    if (!std::isfinite(st.smoothed_grip)) st.smoothed_grip = 1.0;
    res.grip = std::clamp(st.smoothed_grip, 0.0, 1.0);
    return res;
}
