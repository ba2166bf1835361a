#pragma once
// The order in which config.ini and preset files list their keys, and the writers of the
// settings parts. A key of the top section is a setting of the table, invert_force or an
// application-level key; the preset body holds app_version and exactly the table's settings.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "ffb/Settings.h"

struct Preset;

struct IniGroup {
    std::string_view comment;
    std::span<const std::string_view> keys;
};

// The top section, group by group.
std::span<const IniGroup> TopSectionGroups();

// The settings of a preset body after its app_version line.
inline constexpr std::array<std::string_view, kSettingCount> kPresetBodyOrder = {
    "gain", "wheelbase_max_nm", "target_rim_nm", "min_force", "steering_shaft_gain",
    "ingame_ffb_gain", "steering_shaft_smoothing", "understeer", "understeer_gamma",
    "torque_source", "torque_passthrough", "flatspot_suppression", "notch_q",
    "flatspot_strength", "static_notch_enabled", "static_notch_freq", "static_notch_width",
    "oversteer_boost", "long_load_effect", "long_load_smoothing", "long_load_transform",
    "grip_smoothing_steady", "grip_smoothing_fast", "grip_smoothing_sensitivity", "sop",
    "lateral_load_effect", "lat_load_transform", "rear_align_effect", "kerb_strike_rejection",
    "sop_yaw_gain", "yaw_kick_threshold", "unloaded_yaw_gain", "unloaded_yaw_threshold",
    "unloaded_yaw_sens", "unloaded_yaw_gamma", "unloaded_yaw_punch", "power_yaw_gain",
    "power_yaw_threshold", "power_slip_threshold", "power_yaw_gamma", "power_yaw_punch",
    "yaw_accel_smoothing", "gyro_gain", "gyro_smoothing_factor", "sop_smoothing_factor",
    "sop_scale", "understeer_affects_sop", "slope_detection_enabled", "slope_sg_window",
    "slope_sensitivity", "slope_smoothing_tau", "slope_min_threshold", "slope_max_threshold",
    "slope_alpha_threshold", "slope_decay_rate", "slope_confidence_enabled",
    "slope_g_slew_limit", "slope_use_torque", "slope_torque_sensitivity",
    "slope_confidence_max_rate", "slip_angle_smoothing", "chassis_inertia_smoothing",
    "optimal_slip_angle", "optimal_slip_ratio", "lockup_enabled", "lockup_gain",
    "brake_load_cap", "lockup_freq_scale", "lockup_gamma", "lockup_start_pct",
    "lockup_full_pct", "lockup_prediction_sens", "lockup_bump_reject", "lockup_rear_boost",
    "abs_pulse_enabled", "abs_gain", "abs_freq", "texture_load_cap", "slide_enabled",
    "slide_gain", "slide_freq", "road_enabled", "road_gain", "vibration_gain",
    "road_fallback_scale", "dynamic_normalization_enabled", "auto_load_normalization_enabled",
    "soft_lock_enabled", "soft_lock_stiffness", "soft_lock_damping", "spin_enabled",
    "spin_gain", "spin_freq_scale", "scrub_drag_gain", "bottoming_method",
    "rest_api_fallback_enabled", "rest_api_port", "safety_window_duration",
    "safety_gain_reduction", "safety_smoothing_tau", "spike_detection_threshold",
    "immediate_spike_threshold", "safety_slew_full_scale_time_s", "stutter_safety_enabled",
    "stutter_threshold", "speed_gate_lower", "speed_gate_upper",
};

// The text of a setting's value as the file holds it.
std::string FormatSetting(const FfbSettings& s, const SettingDef& def);

// Appends one "key=value\n" line per setting of the body order.
void AppendSettingsBody(std::string& out, const FfbSettings& s);

// "[Preset:name]", app_version and the settings; each line ends in "\n".
void AppendPresetSection(std::string& out, const Preset& p);
