#pragma once
// One force computation's intermediate values for the graphs window: 62 four-byte fields.
#include <cstddef>
#include <cstdint>

struct FFBSnapshot {
    float total = 0.0f;  // final force after minimum force and inversion, before the clamp
    float base = 0.0f;   // filtered base torque, Nm
    float sop_base = 0.0f;
    float lateral_load = 0.0f;
    float understeer_drop = 0.0f;
    float oversteer_boost = 0.0f;
    float rear_torque = 0.0f;
    float scrub_drag = 0.0f;
    float yaw_kick = 0.0f;
    float gyro_damping = 0.0f;
    float road_texture = 0.0f;
    float slide_texture = 0.0f;
    float lockup_vibration = 0.0f;
    float spin_vibration = 0.0f;
    float bottoming_crunch = 0.0f;
    float abs_pulse = 0.0f;
    float long_load_delta = 0.0f;
    float soft_lock = 0.0f;
    float session_peak = 0.0f;
    float clipping = 0.0f;  // 1 when |total| > 0.99
    float front_load = 0.0f;
    float rear_load = 0.0f;
    float rear_lateral_force = 0.0f;
    float front_grip = 0.0f;
    float rear_grip = 0.0f;
    float front_slip_ratio = 0.0f;  // mean SlipRatio of the two front wheels
    float front_slip_angle = 0.0f;
    float front_slip_angle_raw = 0.0f;
    float rear_slip_angle = 0.0f;
    float rear_slip_angle_raw = 0.0f;
    float raw_torque = 0.0f;  // selected torque before filtering, Nm
    float shaft_torque = 0.0f;
    float game_torque = 0.0f;
    float steering = 0.0f;
    float front_tire_load = 0.0f;
    float front_grip_raw = 0.0f;
    float rear_grip_raw = 0.0f;
    float front_susp_force = 0.0f;
    float front_ride_height_min = 0.0f;
    float rear_lateral_force_raw = 0.0f;
    float velocity_z = 0.0f;
    float spare_42 = 0.0f;  // nothing fills or reads it
    float throttle = 0.0f;
    float brake = 0.0f;
    float lateral_accel = 0.0f;
    float front_patch_vel_lat = 0.0f;
    float front_tire_deflection = 0.0f;
    float front_patch_vel_long = 0.0f;
    float rear_patch_vel_lat = 0.0f;
    float rear_patch_vel_long = 0.0f;
    float steering_angle_deg = 0.0f;
    float steering_range_deg = 0.0f;
    // Flag bytes.
    std::uint8_t tire_load_fallback = 0;
    std::uint8_t grip_fallback = 0;  // front or rear
    std::uint8_t dt_invalid = 0;
    std::uint8_t flag_spare = 0;
    float torque_frequency = 0.0f;
    float tire_radius = 0.0f;  // front-left, m
    float slope_current = 0.0f;
    float loop_rate_hz = 0.0f;
    float telemetry_rate_hz = 0.0f;
    float hardware_rate_hz = 0.0f;
    float shaft_torque_rate_hz = 0.0f;
    float game_torque_rate_hz = 0.0f;
    float physics_rate_hz = 0.0f;
};

static_assert(sizeof(FFBSnapshot) == 62 * 4, "62 four-byte fields");
static_assert(offsetof(FFBSnapshot, steering_range_deg) == 51 * 4);
static_assert(offsetof(FFBSnapshot, tire_load_fallback) == 52 * 4, "flag bytes are item 53");
static_assert(offsetof(FFBSnapshot, physics_rate_hz) == 61 * 4);
