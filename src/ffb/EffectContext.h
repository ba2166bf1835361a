#pragma once
// The per-call record through which the force computation hands its inputs to the effect modules
// and the modules hand back their components. Created on the stack for every call; each module
// writes only its own fields. Forces are newton-metres at the car's steering shaft.
#include <cstdint>

struct EffectContext {
    // Inputs set by the pipeline.
    double dt = 0.0;
    double speed = 0.0;       // |mLocalVelocity z|, m/s
    double velocity_z = 0.0;  // signed mLocalVelocity z
    double speed_gate = 1.0;  // 0..1 fade-in of low-speed effects
    double texture_load_factor = 1.0;
    double brake_load_factor = 1.0;
    double front_load = 0.0;  // N
    double front_grip = 0.0;  // 0..1, from the front grip evaluation
    std::uint8_t tire_load_fallback = 0;
    std::uint8_t front_grip_fallback = 0;
    std::uint8_t rear_grip_fallback = 0;
    std::uint8_t dt_invalid = 0;
    std::uint8_t ride_height_missing = 0;  // all four ride heights read exactly 0: an empty channel
    double grip_factor = 1.0;              // understeer factor applied to the base torque

    // Rear axle, SoP and yaw.
    double sop_force = 0.0;  // with oversteer boost
    double sop_base = 0.0;   // before oversteer boost
    double lateral_load = 0.0;
    double rear_torque = 0.0;
    double yaw_kick = 0.0;
    double scrub_drag = 0.0;
    double gyro_damping = 0.0;
    double rear_grip = 0.0;
    double rear_lateral_force = 0.0;
    double rear_load = 0.0;        // N, set by the pipeline
    double long_load_delta = 0.0;  // set by the pipeline

    // Textures.
    double road_texture = 0.0;
    double slide_texture = 0.0;
    double lockup_vibration = 0.0;
    double spin_vibration = 0.0;
    double bottoming_crunch = 0.0;
    double abs_pulse = 0.0;
    double soft_lock = 0.0;
    double spin_torque_scale = 1.0;  // lightens the structural sum while the rear spins
};
