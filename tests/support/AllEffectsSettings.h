#pragma once
// A settings set with every effect, filter and detector of the force computation switched on at a
// noticeable strength: what a "feel everything" preset asks of one call.
#include "settings/Settings.h"

inline void EnableAllEffects(FfbSettings& s) {
    s.lateral_load_effect = 0.5f;
    s.lat_load_transform = 1;
    s.sop_smoothing_factor = 0.3f;
    s.long_load_effect = 0.5f;
    s.long_load_transform = 3;
    s.oversteer_boost = 1.0f;
    s.rear_align_effect = 1.0f;
    s.kerb_strike_rejection = 0.5f;
    s.sop_yaw_gain = 0.5f;
    s.unloaded_yaw_gain = 0.5f;
    s.power_yaw_gain = 0.5f;
    s.gyro_gain = 0.2f;
    s.gyro_smoothing_factor = 0.01f;
    s.lockup_enabled = true;
    s.abs_pulse_enabled = true;
    s.spin_enabled = true;
    s.slide_enabled = true;
    s.road_enabled = true;
    s.road_gain = 0.5f;
    s.scrub_drag_gain = 0.3f;
    s.soft_lock_enabled = true;
    s.stutter_safety_enabled = true;
    s.safety_window_duration = 0.5f;
    s.flatspot_suppression = true;
    s.static_notch_enabled = true;
    s.steering_shaft_smoothing = 0.005f;
    s.chassis_inertia_smoothing = 0.02f;
    s.dynamic_normalization_enabled = true;
    s.auto_load_normalization_enabled = true;
    s.slope_detection_enabled = true;
    s.slope_use_torque = true;
    s.slope_confidence_enabled = true;
    s.min_force = 0.02f;
}
