#pragma once
// The end stop at the car's steering lock: beyond full lock (|mSteeringRaw| > 1) a stiff spring
// towards centre plus damping, scaled to the wheelbase's torque. It still acts while FFB is not
// allowed, so the wheel keeps its stop when the car is parked or in a menu.
#include "ffb/EffectContext.h"
#include "settings/Settings.h"

class ILogSink;
struct VehicleTelemetry;

class SoftLock {
public:
    // The update step: writes soft_lock (Nm, 0 when disabled or within lock). `steeringVelocity`
    // is the gyro module's smoothed steering velocity, rad/s.
    void Apply(const FfbSettings& s, const VehicleTelemetry& t, double steeringVelocity, EffectContext& ctx);

    // Where its engage and release lines go; none: not reported.
    void SetLog(ILogSink* log) { m_log = log; }

    bool m_engaged = false;
    bool m_influenceReported = false;

private:
    ILogSink* m_log = nullptr;
};
