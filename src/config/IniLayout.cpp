#include "config/IniLayout.h"

#include "config/IniSyntax.h"
#include "ffb/Preset.h"

namespace {

constexpr std::string_view kSystemKeys[] = {
    "ini_version", "always_on_top", "last_device_guid", "last_preset_name", "win_pos_x",
    "win_pos_y", "win_w_small", "win_h_small", "win_w_large", "win_h_large", "show_graphs",
    "auto_start_logging", "log_path"};
constexpr std::string_view kGeneralKeys[] = {
    "invert_force", "gain", "dynamic_normalization_enabled", "auto_load_normalization_enabled",
    "soft_lock_enabled", "soft_lock_stiffness", "soft_lock_damping", "wheelbase_max_nm",
    "target_rim_nm", "min_force"};
constexpr std::string_view kFrontAxleKeys[] = {
    "steering_shaft_gain", "ingame_ffb_gain", "steering_shaft_smoothing", "understeer",
    "understeer_gamma", "torque_source", "torque_passthrough", "flatspot_suppression", "notch_q",
    "flatspot_strength", "static_notch_enabled", "static_notch_freq", "static_notch_width"};
constexpr std::string_view kRearAxleKeys[] = {
    "oversteer_boost", "long_load_effect", "long_load_smoothing", "long_load_transform",
    "grip_smoothing_steady", "grip_smoothing_fast", "grip_smoothing_sensitivity", "sop",
    "lateral_load_effect", "lat_load_transform", "rear_align_effect", "kerb_strike_rejection",
    "sop_yaw_gain", "yaw_kick_threshold", "unloaded_yaw_gain", "unloaded_yaw_threshold",
    "unloaded_yaw_sens", "unloaded_yaw_gamma", "unloaded_yaw_punch", "power_yaw_gain",
    "power_yaw_threshold", "power_slip_threshold", "power_yaw_gamma", "power_yaw_punch",
    "yaw_accel_smoothing", "gyro_gain", "gyro_smoothing_factor", "sop_smoothing_factor",
    "sop_scale", "understeer_affects_sop"};
constexpr std::string_view kPhysicsKeys[] = {
    "slip_angle_smoothing", "chassis_inertia_smoothing", "optimal_slip_angle",
    "optimal_slip_ratio", "slope_detection_enabled", "slope_sg_window", "slope_sensitivity",
    "slope_smoothing_tau", "slope_min_threshold", "slope_max_threshold", "slope_alpha_threshold",
    "slope_decay_rate", "slope_confidence_enabled", "slope_g_slew_limit", "slope_use_torque",
    "slope_torque_sensitivity", "slope_confidence_max_rate"};
constexpr std::string_view kBrakingKeys[] = {
    "lockup_enabled", "lockup_gain", "brake_load_cap", "lockup_freq_scale", "lockup_gamma",
    "lockup_start_pct", "lockup_full_pct", "lockup_prediction_sens", "lockup_bump_reject",
    "lockup_rear_boost", "abs_pulse_enabled", "abs_gain", "abs_freq"};
constexpr std::string_view kVibrationKeys[] = {
    "texture_load_cap", "slide_enabled", "slide_gain", "slide_freq", "road_enabled", "road_gain",
    "vibration_gain", "road_fallback_scale", "spin_enabled", "spin_gain", "spin_freq_scale",
    "scrub_drag_gain", "bottoming_method", "rest_api_fallback_enabled", "rest_api_port",
    "safety_window_duration", "safety_gain_reduction", "safety_smoothing_tau",
    "spike_detection_threshold", "immediate_spike_threshold", "safety_slew_full_scale_time_s",
    "stutter_safety_enabled", "stutter_threshold"};
constexpr std::string_view kAdvancedKeys[] = {"speed_gate_lower", "speed_gate_upper"};

constexpr IniGroup kTopGroups[] = {
    {"; --- System & Window ---", kSystemKeys},
    {"; --- General FFB ---", kGeneralKeys},
    {"; --- Front Axle (Understeer) ---", kFrontAxleKeys},
    {"; --- Rear Axle (Oversteer) ---", kRearAxleKeys},
    {"; --- Physics (Grip & Slip Angle) ---", kPhysicsKeys},
    {"; --- Braking & Lockup ---", kBrakingKeys},
    {"; --- Vibration Effects ---", kVibrationKeys},
    {"; --- Advanced Settings ---", kAdvancedKeys},
};

// Every setting must appear in the preset body exactly once, or a save would drop it.
constexpr bool BodyCoversEverySettingOnce() {
    std::array<int, kSettingCount> seen{};
    for (std::string_view key : kPresetBodyOrder) {
        std::size_t n = SettingIndex(key);
        if (n >= kSettingCount || seen[n]++ != 0) return false;
    }
    return true;
}
static_assert(BodyCoversEverySettingOnce(), "preset body must list each setting exactly once");

// The same for the top section, where the only other keys are those of the system group and
// invert_force.
constexpr bool TopCoversEverySettingOnce() {
    std::array<int, kSettingCount> seen{};
    for (const IniGroup& g : kTopGroups) {
        for (std::string_view key : g.keys) {
            std::size_t n = SettingIndex(key);
            if (n < kSettingCount) {
                if (seen[n]++ != 0) return false;
            } else if (key != "invert_force" && g.keys.data() != kSystemKeys) {
                return false;
            }
        }
    }
    for (int count : seen)
        if (count != 1) return false;
    return true;
}
static_assert(TopCoversEverySettingOnce(), "top section must list each setting exactly once");

// The body order resolved to table positions once, at compile time.
constexpr std::array<std::size_t, kSettingCount> kBodyIndices = [] {
    std::array<std::size_t, kSettingCount> indices{};
    for (std::size_t n = 0; n < kSettingCount; ++n) indices[n] = SettingIndex(kPresetBodyOrder[n]);
    return indices;
}();

}  // namespace

std::span<const IniGroup> TopSectionGroups() { return kTopGroups; }

std::string FormatSetting(const FfbSettings& s, const SettingDef& def) {
    switch (def.type) {
    case SettingType::Float: return ini::FormatFloat(s.*def.f);
    case SettingType::Int: return std::to_string(s.*def.i);
    case SettingType::Bool: return ini::FormatBool(s.*def.b);
    }
    return {};
}

void AppendSettingsBody(std::string& out, const FfbSettings& s) {
    for (std::size_t index : kBodyIndices) {
        const SettingDef& def = kSettingDefs[index];
        out.append(def.key).append("=").append(FormatSetting(s, def)).append("\n");
    }
}

void AppendPresetSection(std::string& out, const Preset& p) {
    out.append("[Preset:").append(ini::SingleLine(p.name)).append("]\n");
    out.append("app_version=").append(ini::SingleLine(p.app_version)).append("\n");
    AppendSettingsBody(out, p);
}
