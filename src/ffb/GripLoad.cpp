// Placeholder bodies (branch `engine`): full grip; filled by branch `filters`.
#include "ffb/GripLoad.h"

#include <algorithm>
#include <cmath>

#include "ffb/FFBEngine.h"
#include "game/SharedMemoryLayout.h"

double SuspensionForceRatio(int) { return 0.55; }

double ApproxFrontLoad(const WheelTelemetry& w, int vehicleClass) {
    return std::max(0.0, SuspensionForceRatio(vehicleClass) * w.mSuspForce + 450.0);
}

double ApproxRearLoad(const WheelTelemetry& w, int vehicleClass) {
    return std::max(0.0, SuspensionForceRatio(vehicleClass) * w.mSuspForce + 500.0);
}

double SlipRatio(const WheelTelemetry& w) {
    return w.mPatchVelocityLong / std::max(0.5, std::fabs(w.mGroundVelocityLong));
}

double RawSlipAngle(const WheelTelemetry& l, const WheelTelemetry& r) {
    const double a = std::atan2(l.mPatchVelocityLat, std::max(0.5, std::fabs(l.mGroundVelocityLong)));
    const double b = std::atan2(r.mPatchVelocityLat, std::max(0.5, std::fabs(r.mGroundVelocityLong)));
    return 0.5 * (a + b);
}

AxleGripResult GripLoad::EvaluateAxleGrip(FFBEngine&, const WheelTelemetry&, const WheelTelemetry&,
                                          double, double, double, const char*,
                                          const VehicleTelemetry*, bool) {
    return AxleGripResult{};
}

double GripLoad::CombinedSlipGrip(FFBEngine&, const WheelTelemetry&, double, double&, bool, double,
                                  double) {
    return 1.0;
}
