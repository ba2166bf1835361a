/*
 * Builds one by-value record from the engine's stored history and the call's telemetry copy; it
 * must run before StoreHistory, which overwrites that history with the current wheel values.
 */
#include "ffb/EffectInputs.h"

#include "ffb/FFBEngine.h"
#include "ffb/GripLoad.h"

// Slip ratios and approximate loads not asked for stay zero; the rear-grip fields and steering
// range keep their defaults here.
EffectInputs GatherEffectInputs(const FFBEngine& engine, const VehicleTelemetry& copy, unsigned needs) {
    EffectInputs in;
    const int vehicleClass = engine.m_norm.m_vehicleClass;
    for (int w = 0; w < 4; ++w) {
        const WheelTelemetry& wheel = copy.mWheel[w];
        if (needs & kNeedSlipRatios) in.slip_ratio[w] = SlipRatio(wheel);
        if (needs & kNeedApproxLoads) {
            in.approx_front_load[w] = ApproxFrontLoad(wheel, vehicleClass);
            in.approx_rear_load[w] = ApproxRearLoad(wheel, vehicleClass);
        }
        in.prev_vertical_deflection[w] = engine.m_prevVertDeflection[w];
        in.prev_wheel_rotation[w] = engine.m_prevWheelRotation[w];
        in.prev_brake_pressure[w] = engine.m_prevBrakePressure[w];
    }
    in.prev_front_susp_force = {engine.m_prevSuspForce[0], engine.m_prevSuspForce[1]};
    in.vertical_accel = copy.mLocalAcceleration[1];  // the derived value after upsampling
    in.prev_vertical_accel = engine.m_prevVertAccel;
    in.front_static_load = engine.m_norm.m_staticFront;
    in.rear_static_load = engine.m_norm.m_staticRear;
    in.susp_force_ratio = SuspensionForceRatio(vehicleClass);
    // Same limit as the missing-channel warning: a count of 50 still passes as reported, 51 does
    // not.
    in.vertical_deflection_reported = engine.m_missingCounter[kMissingVertDeflection] <= 50;
    return in;
}
