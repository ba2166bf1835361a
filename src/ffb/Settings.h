#pragma once
// The force-feedback settings: one plain record holding every tunable of the force computation,
// and one table describing each of them (key, type, default, range on Apply, member). Presets,
// the engine, config.ini, preset files and the settings panel all walk this one table, so a
// setting is declared exactly once. Member names are the configuration keys.
#include <array>
#include <cstddef>
#include <string_view>

struct FfbSettings {
    float gain = 1.0f;
    float understeer = 1.0f;
    float understeer_gamma = 1.0f;
    float sop = 1.666f;
    float lateral_load_effect = 0.0f;
    int lat_load_transform = 0;
    float sop_scale = 1.0f;
    float sop_smoothing_factor = 0.0f;
    float slip_angle_smoothing = 0.002f;
    float min_force = 0.0f;
    float oversteer_boost = 2.52101f;
    float long_load_effect = 0.0f;
    float long_load_smoothing = 0.15f;
    int long_load_transform = 0;
    float safety_window_duration = 0.0f;
    float safety_gain_reduction = 0.3f;
    float safety_smoothing_tau = 0.2f;
    float spike_detection_threshold = 500.0f;
    float immediate_spike_threshold = 1500.0f;
    float safety_slew_full_scale_time_s = 1.0f;
    bool stutter_safety_enabled = false;
    float stutter_threshold = 1.5f;
    float grip_smoothing_steady = 0.05f;
    float grip_smoothing_fast = 0.005f;
    float grip_smoothing_sensitivity = 0.1f;
    bool lockup_enabled = true;
    float lockup_gain = 0.37479f;
    float lockup_start_pct = 1.0f;
    float lockup_full_pct = 5.0f;
    float lockup_rear_boost = 10.0f;
    float lockup_gamma = 0.1f;
    float lockup_prediction_sens = 10.0f;
    float lockup_bump_reject = 0.1f;
    float brake_load_cap = 2.0f;
    float texture_load_cap = 1.5f;
    bool abs_pulse_enabled = false;
    float abs_gain = 2.0f;
    float abs_freq = 25.5f;
    bool spin_enabled = true;
    float spin_gain = 0.5f;
    float spin_freq_scale = 1.0f;
    bool slide_enabled = false;
    float slide_gain = 0.226562f;
    float slide_freq = 1.0f;
    bool road_enabled = true;
    float road_gain = 0.0f;
    float vibration_gain = 1.0f;
    bool dynamic_normalization_enabled = false;
    bool auto_load_normalization_enabled = false;
    bool soft_lock_enabled = true;
    float soft_lock_stiffness = 20.0f;
    float soft_lock_damping = 0.5f;
    float wheelbase_max_nm = 15.0f;
    float target_rim_nm = 10.0f;
    float lockup_freq_scale = 1.02f;
    int bottoming_method = 0;
    float scrub_drag_gain = 0.0f;
    float rear_align_effect = 0.666f;
    float kerb_strike_rejection = 0.0f;
    float sop_yaw_gain = 0.333f;
    float gyro_gain = 0.0f;
    float steering_shaft_gain = 1.0f;
    float ingame_ffb_gain = 1.0f;
    int torque_source = 0;
    bool torque_passthrough = false;
    float optimal_slip_angle = 0.1f;
    float optimal_slip_ratio = 0.12f;
    float steering_shaft_smoothing = 0.0f;
    float gyro_smoothing_factor = 0.0f;
    float yaw_accel_smoothing = 0.001f;
    float chassis_inertia_smoothing = 0.0f;
    bool flatspot_suppression = false;
    float notch_q = 2.0f;
    float flatspot_strength = 1.0f;
    bool static_notch_enabled = false;
    float static_notch_freq = 11.0f;
    float static_notch_width = 2.0f;
    float yaw_kick_threshold = 0.0f;
    float unloaded_yaw_gain = 0.0f;
    float unloaded_yaw_threshold = 0.2f;
    float unloaded_yaw_sens = 1.0f;
    float unloaded_yaw_gamma = 0.5f;
    float unloaded_yaw_punch = 0.05f;
    float power_yaw_gain = 0.0f;
    float power_yaw_threshold = 0.2f;
    float power_slip_threshold = 0.1f;
    float power_yaw_gamma = 0.5f;
    float power_yaw_punch = 0.05f;
    float speed_gate_lower = 1.0f;
    float speed_gate_upper = 5.0f;
    float road_fallback_scale = 0.05f;
    bool understeer_affects_sop = false;
    bool slope_detection_enabled = false;
    int slope_sg_window = 15;
    float slope_sensitivity = 0.5f;
    float slope_smoothing_tau = 0.04f;
    float slope_alpha_threshold = 0.02f;
    float slope_decay_rate = 5.0f;
    bool slope_confidence_enabled = true;
    float slope_min_threshold = -0.3f;
    float slope_max_threshold = -2.0f;
    float slope_g_slew_limit = 50.0f;
    bool slope_use_torque = true;
    float slope_torque_sensitivity = 0.5f;
    float slope_confidence_max_rate = 0.1f;
    bool rest_api_fallback_enabled = false;
    int rest_api_port = 6397;
};

enum class SettingType : unsigned char { Float, Int, Bool };

enum class RangeKind : unsigned char {
    None,      // copied unchanged
    AtLeast,   // raised to lo
    Between,   // clamped into [lo, hi]: min with hi first, then max with lo
    // The two settings whose limit is not a plain interval (see the exceptions below the table).
    OddWindow,                  // clamped into [lo, hi], then an even value is raised by one
    AtLeastAlphaThresholdPlus,  // at least the already limited slope_alpha_threshold + lo
};

struct SettingRange {
    RangeKind kind = RangeKind::None;
    double lo = 0.0;
    double hi = 0.0;
};

struct SettingDef {
    std::string_view key;
    SettingType type;
    double default_value;  // bools: 0 or 1
    SettingRange apply_range;
    // Exactly one of these is set, matching type.
    float FfbSettings::*f = nullptr;
    int FfbSettings::*i = nullptr;
    bool FfbSettings::*b = nullptr;
};

namespace settings_detail {
constexpr SettingRange NoRange() { return {RangeKind::None, 0.0, 0.0}; }
constexpr SettingRange AtLeast(double lo) { return {RangeKind::AtLeast, lo, 0.0}; }
constexpr SettingRange Between(double lo, double hi) { return {RangeKind::Between, lo, hi}; }
constexpr SettingRange OddWindow(double lo, double hi) { return {RangeKind::OddWindow, lo, hi}; }
constexpr SettingRange AtLeastAlphaThresholdPlus(double margin) {
    return {RangeKind::AtLeastAlphaThresholdPlus, margin, 0.0};
}
constexpr SettingDef SFloat(std::string_view k, float FfbSettings::*m, double d, SettingRange r) {
    return {k, SettingType::Float, d, r, m, nullptr, nullptr};
}
constexpr SettingDef SInt(std::string_view k, int FfbSettings::*m, double d, SettingRange r) {
    return {k, SettingType::Int, d, r, nullptr, m, nullptr};
}
constexpr SettingDef SBool(std::string_view k, bool FfbSettings::*m, double d, SettingRange r) {
    return {k, SettingType::Bool, d, r, nullptr, nullptr, m};
}
}  // namespace settings_detail

inline constexpr std::size_t kSettingCount = 107;

// In the order presets and config.ini list them.
inline constexpr std::array<SettingDef, kSettingCount> kSettingDefs = [] {
    using namespace settings_detail;
    return std::array<SettingDef, kSettingCount>{{
    SFloat("gain", &FfbSettings::gain, 1, AtLeast(0)),
    SFloat("understeer", &FfbSettings::understeer, 1, Between(0, 2)),
    SFloat("understeer_gamma", &FfbSettings::understeer_gamma, 1, Between(0.1, 4)),
    SFloat("sop", &FfbSettings::sop, 1.666, Between(0, 2)),
    SFloat("lateral_load_effect", &FfbSettings::lateral_load_effect, 0, Between(0, 2)),
    SInt("lat_load_transform", &FfbSettings::lat_load_transform, 0, Between(0, 3)),
    SFloat("sop_scale", &FfbSettings::sop_scale, 1, AtLeast(0.01)),
    SFloat("sop_smoothing_factor", &FfbSettings::sop_smoothing_factor, 0, Between(0, 1)),
    SFloat("slip_angle_smoothing", &FfbSettings::slip_angle_smoothing, 0.002, AtLeast(0.0001)),
    SFloat("min_force", &FfbSettings::min_force, 0, AtLeast(0)),
    SFloat("oversteer_boost", &FfbSettings::oversteer_boost, 2.52101, AtLeast(0)),
    SFloat("long_load_effect", &FfbSettings::long_load_effect, 0, Between(0, 10)),
    SFloat("long_load_smoothing", &FfbSettings::long_load_smoothing, 0.15, AtLeast(0)),
    SInt("long_load_transform", &FfbSettings::long_load_transform, 0, Between(0, 3)),
    SFloat("safety_window_duration", &FfbSettings::safety_window_duration, 0, AtLeast(0)),
    SFloat("safety_gain_reduction", &FfbSettings::safety_gain_reduction, 0.3, Between(0, 1)),
    SFloat("safety_smoothing_tau", &FfbSettings::safety_smoothing_tau, 0.2, AtLeast(0.001)),
    SFloat("spike_detection_threshold", &FfbSettings::spike_detection_threshold, 500, AtLeast(1)),
    SFloat("immediate_spike_threshold", &FfbSettings::immediate_spike_threshold, 1500, AtLeast(1)),
    SFloat("safety_slew_full_scale_time_s", &FfbSettings::safety_slew_full_scale_time_s, 1, AtLeast(0.01)),
    SBool("stutter_safety_enabled", &FfbSettings::stutter_safety_enabled, 0, NoRange()),
    SFloat("stutter_threshold", &FfbSettings::stutter_threshold, 1.5, AtLeast(1.01)),
    SFloat("grip_smoothing_steady", &FfbSettings::grip_smoothing_steady, 0.05, AtLeast(0)),
    SFloat("grip_smoothing_fast", &FfbSettings::grip_smoothing_fast, 0.005, AtLeast(0)),
    SFloat("grip_smoothing_sensitivity", &FfbSettings::grip_smoothing_sensitivity, 0.1, AtLeast(0.001)),
    SBool("lockup_enabled", &FfbSettings::lockup_enabled, 1, NoRange()),
    SFloat("lockup_gain", &FfbSettings::lockup_gain, 0.37479, AtLeast(0)),
    SFloat("lockup_start_pct", &FfbSettings::lockup_start_pct, 1, AtLeast(0.1)),
    SFloat("lockup_full_pct", &FfbSettings::lockup_full_pct, 5, AtLeast(0.2)),
    SFloat("lockup_rear_boost", &FfbSettings::lockup_rear_boost, 10, AtLeast(0)),
    SFloat("lockup_gamma", &FfbSettings::lockup_gamma, 0.1, AtLeast(0.1)),
    SFloat("lockup_prediction_sens", &FfbSettings::lockup_prediction_sens, 10, AtLeast(1)),
    SFloat("lockup_bump_reject", &FfbSettings::lockup_bump_reject, 0.1, AtLeast(0.01)),
    SFloat("brake_load_cap", &FfbSettings::brake_load_cap, 2, AtLeast(1)),
    SFloat("texture_load_cap", &FfbSettings::texture_load_cap, 1.5, AtLeast(1)),
    SBool("abs_pulse_enabled", &FfbSettings::abs_pulse_enabled, 0, NoRange()),
    SFloat("abs_gain", &FfbSettings::abs_gain, 2, AtLeast(0)),
    SFloat("abs_freq", &FfbSettings::abs_freq, 25.5, AtLeast(1)),
    SBool("spin_enabled", &FfbSettings::spin_enabled, 1, NoRange()),
    SFloat("spin_gain", &FfbSettings::spin_gain, 0.5, AtLeast(0)),
    SFloat("spin_freq_scale", &FfbSettings::spin_freq_scale, 1, AtLeast(0.1)),
    SBool("slide_enabled", &FfbSettings::slide_enabled, 0, NoRange()),
    SFloat("slide_gain", &FfbSettings::slide_gain, 0.226562, AtLeast(0)),
    SFloat("slide_freq", &FfbSettings::slide_freq, 1, AtLeast(0.1)),
    SBool("road_enabled", &FfbSettings::road_enabled, 1, NoRange()),
    SFloat("road_gain", &FfbSettings::road_gain, 0, AtLeast(0)),
    SFloat("vibration_gain", &FfbSettings::vibration_gain, 1, Between(0, 2)),
    SBool("dynamic_normalization_enabled", &FfbSettings::dynamic_normalization_enabled, 0, NoRange()),
    SBool("auto_load_normalization_enabled", &FfbSettings::auto_load_normalization_enabled, 0, NoRange()),
    SBool("soft_lock_enabled", &FfbSettings::soft_lock_enabled, 1, NoRange()),
    SFloat("soft_lock_stiffness", &FfbSettings::soft_lock_stiffness, 20, AtLeast(0)),
    SFloat("soft_lock_damping", &FfbSettings::soft_lock_damping, 0.5, AtLeast(0)),
    SFloat("wheelbase_max_nm", &FfbSettings::wheelbase_max_nm, 15, AtLeast(1)),
    SFloat("target_rim_nm", &FfbSettings::target_rim_nm, 10, AtLeast(1)),
    SFloat("lockup_freq_scale", &FfbSettings::lockup_freq_scale, 1.02, AtLeast(0.1)),
    SInt("bottoming_method", &FfbSettings::bottoming_method, 0, NoRange()),
    SFloat("scrub_drag_gain", &FfbSettings::scrub_drag_gain, 0, AtLeast(0)),
    SFloat("rear_align_effect", &FfbSettings::rear_align_effect, 0.666, AtLeast(0)),
    SFloat("kerb_strike_rejection", &FfbSettings::kerb_strike_rejection, 0, Between(0, 1)),
    SFloat("sop_yaw_gain", &FfbSettings::sop_yaw_gain, 0.333, AtLeast(0)),
    SFloat("gyro_gain", &FfbSettings::gyro_gain, 0, AtLeast(0)),
    SFloat("steering_shaft_gain", &FfbSettings::steering_shaft_gain, 1, AtLeast(0)),
    SFloat("ingame_ffb_gain", &FfbSettings::ingame_ffb_gain, 1, AtLeast(0)),
    SInt("torque_source", &FfbSettings::torque_source, 0, NoRange()),
    SBool("torque_passthrough", &FfbSettings::torque_passthrough, 0, NoRange()),
    SFloat("optimal_slip_angle", &FfbSettings::optimal_slip_angle, 0.1, AtLeast(0.01)),
    SFloat("optimal_slip_ratio", &FfbSettings::optimal_slip_ratio, 0.12, AtLeast(0.01)),
    SFloat("steering_shaft_smoothing", &FfbSettings::steering_shaft_smoothing, 0, AtLeast(0)),
    SFloat("gyro_smoothing_factor", &FfbSettings::gyro_smoothing_factor, 0, AtLeast(0)),
    SFloat("yaw_accel_smoothing", &FfbSettings::yaw_accel_smoothing, 0.001, AtLeast(0)),
    SFloat("chassis_inertia_smoothing", &FfbSettings::chassis_inertia_smoothing, 0, AtLeast(0)),
    SBool("flatspot_suppression", &FfbSettings::flatspot_suppression, 0, NoRange()),
    SFloat("notch_q", &FfbSettings::notch_q, 2, AtLeast(0.1)),
    SFloat("flatspot_strength", &FfbSettings::flatspot_strength, 1, Between(0, 1)),
    SBool("static_notch_enabled", &FfbSettings::static_notch_enabled, 0, NoRange()),
    SFloat("static_notch_freq", &FfbSettings::static_notch_freq, 11, AtLeast(1)),
    SFloat("static_notch_width", &FfbSettings::static_notch_width, 2, AtLeast(0.1)),
    SFloat("yaw_kick_threshold", &FfbSettings::yaw_kick_threshold, 0, AtLeast(0)),
    SFloat("unloaded_yaw_gain", &FfbSettings::unloaded_yaw_gain, 0, AtLeast(0)),
    SFloat("unloaded_yaw_threshold", &FfbSettings::unloaded_yaw_threshold, 0.2, AtLeast(0)),
    SFloat("unloaded_yaw_sens", &FfbSettings::unloaded_yaw_sens, 1, AtLeast(0.1)),
    SFloat("unloaded_yaw_gamma", &FfbSettings::unloaded_yaw_gamma, 0.5, Between(0.1, 4)),
    SFloat("unloaded_yaw_punch", &FfbSettings::unloaded_yaw_punch, 0.05, Between(0, 1)),
    SFloat("power_yaw_gain", &FfbSettings::power_yaw_gain, 0, AtLeast(0)),
    SFloat("power_yaw_threshold", &FfbSettings::power_yaw_threshold, 0.2, AtLeast(0)),
    SFloat("power_slip_threshold", &FfbSettings::power_slip_threshold, 0.1, Between(0.01, 1)),
    SFloat("power_yaw_gamma", &FfbSettings::power_yaw_gamma, 0.5, Between(0.1, 4)),
    SFloat("power_yaw_punch", &FfbSettings::power_yaw_punch, 0.05, Between(0, 1)),
    SFloat("speed_gate_lower", &FfbSettings::speed_gate_lower, 1, AtLeast(0)),
    SFloat("speed_gate_upper", &FfbSettings::speed_gate_upper, 5, AtLeast(0.1)),
    SFloat("road_fallback_scale", &FfbSettings::road_fallback_scale, 0.05, AtLeast(0)),
    SBool("understeer_affects_sop", &FfbSettings::understeer_affects_sop, 0, NoRange()),
    SBool("slope_detection_enabled", &FfbSettings::slope_detection_enabled, 0, NoRange()),
    SInt("slope_sg_window", &FfbSettings::slope_sg_window, 15, OddWindow(5, 41)),
    SFloat("slope_sensitivity", &FfbSettings::slope_sensitivity, 0.5, AtLeast(0.1)),
    SFloat("slope_smoothing_tau", &FfbSettings::slope_smoothing_tau, 0.04, AtLeast(0.001)),
    SFloat("slope_alpha_threshold", &FfbSettings::slope_alpha_threshold, 0.02, AtLeast(0.001)),
    SFloat("slope_decay_rate", &FfbSettings::slope_decay_rate, 5, AtLeast(0.1)),
    SBool("slope_confidence_enabled", &FfbSettings::slope_confidence_enabled, 1, NoRange()),
    SFloat("slope_min_threshold", &FfbSettings::slope_min_threshold, -0.3, NoRange()),
    SFloat("slope_max_threshold", &FfbSettings::slope_max_threshold, -2, NoRange()),
    SFloat("slope_g_slew_limit", &FfbSettings::slope_g_slew_limit, 50, AtLeast(1)),
    SBool("slope_use_torque", &FfbSettings::slope_use_torque, 1, NoRange()),
    SFloat("slope_torque_sensitivity", &FfbSettings::slope_torque_sensitivity, 0.5, AtLeast(0.01)),
    SFloat("slope_confidence_max_rate", &FfbSettings::slope_confidence_max_rate, 0.1, AtLeastAlphaThresholdPlus(0.01)),
    SBool("rest_api_fallback_enabled", &FfbSettings::rest_api_fallback_enabled, 0, NoRange()),
    SInt("rest_api_port", &FfbSettings::rest_api_port, 6397, AtLeast(1)),
    }};
}();

// ---- Exceptions to the plain ranges above -------------------------------------------------
//
// * slope_sg_window (OddWindow): the Savitzky-Golay derivative needs an odd window with a
//   centre sample, so the limited value is made odd: 2 -> 5, 6 -> 7, 40 -> 41, 100 -> 41.
// * slope_confidence_max_rate (AtLeastAlphaThresholdPlus): the confidence ramp must end above
//   where it starts, so it is raised to the (already limited) slope_alpha_threshold + 0.01. It
//   has no upper limit. The alpha threshold comes earlier in the table, which the limiting
//   walk relies on (checked below).
// * Validate (presets read from config.ini or imported) uses the Apply ranges except:
//   - torque_source is limited to its two defined values (Apply copies it unchanged);
//   - the settings listed in kValidateLeavesUnchanged are not limited at all (Apply raises
//     them to at least 0).

inline constexpr std::array<std::string_view, 10> kValidateLeavesUnchanged = {
    "sop_yaw_gain", "gyro_gain", "steering_shaft_gain", "ingame_ffb_gain",
    "steering_shaft_smoothing", "gyro_smoothing_factor", "yaw_accel_smoothing",
    "chassis_inertia_smoothing", "yaw_kick_threshold", "speed_gate_lower",
};

struct ValidateOverride {
    std::string_view key;
    SettingRange range;
};
inline constexpr std::array<ValidateOverride, 1> kValidateOverrides = {{
    {"torque_source", settings_detail::Between(0, 1)},
}};

// The range Validate enforces for a setting.
constexpr SettingRange ValidateRangeOf(const SettingDef& def) {
    for (std::string_view key : kValidateLeavesUnchanged)
        if (key == def.key) return settings_detail::NoRange();
    for (const ValidateOverride& o : kValidateOverrides)
        if (o.key == def.key) return o.range;
    return def.apply_range;
}

constexpr std::size_t SettingIndex(std::string_view key) {
    for (std::size_t n = 0; n < kSettingDefs.size(); ++n)
        if (kSettingDefs[n].key == key) return n;
    return kSettingDefs.size();
}
static_assert(SettingIndex("slope_alpha_threshold") < SettingIndex("slope_confidence_max_rate"),
              "the confidence ramp's lower bound must be limited before its upper end");

// Look-up by configuration key; nullptr when the key is not a setting.
const SettingDef* FindSetting(std::string_view key);

// Value of a setting as a double (bools 0/1), and a raw store without limits (ints are rounded
// to the nearest integer, bools are true for any non-zero value).
double GetSetting(const FfbSettings& s, const SettingDef& def);
void SetSetting(FfbSettings& s, const SettingDef& def, double value);

// Which table of ranges a limiting copy uses.
enum class LimitMode { Apply, Validate };

// Copies every setting from src into dst, limited to its range. A float that is not finite
// (a corrupt file, a bad edit) becomes its default instead of poisoning the force computation.
// src and dst may be the same object.
void CopyLimited(FfbSettings& dst, const FfbSettings& src, LimitMode mode);
