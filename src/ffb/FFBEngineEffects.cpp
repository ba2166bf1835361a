// The force computation's effect stage: every effect module adds its component to the call's
// EffectContext, in the pipeline's order, from the inputs the engine gathers for it here. The
// modules see only the settings, the telemetry copy and these inputs, never the engine.
#include "ffb/FFBEngine.h"

EffectInputs FFBEngine::GatherEffectInputs(unsigned needs) const {
    EffectInputs in;
    const int vehicleClass = m_norm.m_vehicleClass;
    for (int w = 0; w < 4; ++w) {
        const WheelTelemetry& wheel = m_copy.mWheel[w];
        if (needs & kNeedSlipRatios) in.slip_ratio[w] = SlipRatio(wheel);
        if (needs & kNeedApproxLoads) {
            in.approx_front_load[w] = ApproxFrontLoad(wheel, vehicleClass);
            in.approx_rear_load[w] = ApproxRearLoad(wheel, vehicleClass);
        }
        in.prev_vertical_deflection[w] = m_prevVertDeflection[w];
        in.prev_wheel_rotation[w] = m_prevWheelRotation[w];
        in.prev_brake_pressure[w] = m_prevBrakePressure[w];
    }
    in.prev_front_susp_force = {m_prevSuspForce[0], m_prevSuspForce[1]};
    in.vertical_accel = m_copy.mLocalAcceleration[1];  // the derived value after upsampling
    in.prev_vertical_accel = m_prevVertAccel;
    in.front_static_load = m_norm.m_staticFront;
    in.rear_static_load = m_norm.m_staticRear;
    in.susp_force_ratio = SuspensionForceRatio(vehicleClass);
    in.vertical_deflection_reported = m_missingCounter[kMissingVertDeflection] <= 50;
    return in;
}

AxleGripInput FFBEngine::AxleGripInputFor(bool front, const EffectContext& ctx) const {
    AxleGripInput in;
    in.axle_load = ctx.front_load;  // both axles are judged by the front load
    in.speed = ctx.speed;
    in.dt = ctx.dt;
    in.vehicle_name = m_copy.mVehicleName;
    in.vehicle_class = m_norm.m_vehicleClass;
    in.static_load = front ? m_norm.m_staticFront : m_norm.m_staticRear;
    in.log = m_services.log;
    return in;
}

void FFBEngine::ApplyEffects(EffectContext& ctx) {
    const FfbSettings& s = m_settings;
    // Nothing the modules change feeds the gathered inputs, so one gathering serves them all; the
    // approximated loads are read only while the game's loads are missing.
    EffectInputs in = GatherEffectInputs(kNeedSlipRatios | (ctx.tire_load_fallback ? kNeedApproxLoads : 0u));

    // Rear axle, SoP and yaw kicks. The rear axle has no slope detector.
    const AxleGripResult rear = m_grip.EvaluateAxleGrip(s, m_copy.mWheel[2], m_copy.mWheel[3],
                                                        AxleGripInputFor(false, ctx), nullptr, nullptr, false);
    in.rear_grip = rear.grip;
    in.rear_slip_angle = rear.slip_angle;
    in.rear_grip_fallback = rear.fallback != 0;
    m_rear.Apply(s, m_copy, in, ctx);

    // Gyro damping; its steering velocity damps the soft lock below.
    in.steering_range_rad = SteeringRangeRad(m_copy);
    m_rear.ApplyGyro(s, m_copy, in, ctx);

    // ABS, lockup, spin, slide, scrub drag, road and bottoming.
    m_textures.ApplyAll(s, m_copy, in, ctx);

    m_softLock.Apply(s, m_copy, m_rear.m_steeringVelocity, ctx);
}
