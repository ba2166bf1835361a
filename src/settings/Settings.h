#pragma once
// The force-feedback settings: one plain record holding every tunable of the force computation.
// Each member is described once, by its row in SettingTable.h (key, type, default, ranges, how
// config.ini reads, checks and orders it, its panel row and tooltip, its log header line).
// Presets, config.ini, preset files, the settings panel and the telemetry log header walk those
// rows. Member names are the configuration keys.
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
    bool low_latency = false;
    float wheel_update_rate = 0.0f;  // updates a second; 0: as the wheel's driver takes them
    bool wheel_write_gain = false;
    float wheel_test_strength = 0.2f;  // of full scale: the wheel test's push
};

enum class SettingType : unsigned char { Float, Int, Bool };

enum class RangeKind : unsigned char {
    None,     // copied unchanged (booleans)
    Between,  // clamped into [lo, hi]: min with hi first, then max with lo
    // The two settings whose limit is not a plain interval (see their rows).
    OddWindow,                  // clamped into [lo, hi], then an even value is raised by one
    AtLeastAlphaThresholdPlus,  // at most hi, then at least the already limited slope_alpha_threshold + lo
};

struct SettingRange {
    RangeKind kind = RangeKind::None;
    double lo = 0.0;
    double hi = 0.0;
};

// ---- config.ini --------------------------------------------------------------------------

// The groups of config.ini's top section that hold settings, in file order.
enum class IniGroupId : unsigned char { General, FrontAxle, RearAxle, Physics, Braking, Vibration, Advanced };
inline constexpr std::size_t kIniGroupCount = 7;

// The check a setting gets after config.ini's top section is read. The checks run step by step
// in a fixed order (LoadChecks.cpp, which also holds the migrations between some steps).
enum class LoadCheck : unsigned char {
    None,
    ApplyRange,      // limited to the setting's Apply range (a non-finite float stays for the final pass)
    Clamp,           // clamped into [lo, hi]
    ResetBelow,      // below lo: set to reset
    ResetOutside,    // outside [lo, hi]: set to reset
    ConfidenceRamp,  // at most hi, then at least the checked slope_alpha_threshold + lo
};

struct LoadRule {
    int step = 0;  // 0: no check
    LoadCheck check = LoadCheck::None;
    double lo = 0.0;
    double hi = 0.0;
    double reset = 0.0;
    // Logged with the value as read when the check changes it; null: silent.
    const char* message = nullptr;
};

// How a boolean's text is read.
enum class BoolSyntax : unsigned char {
    Plain,        // true exactly for "1" or "true"
    OneOnly,      // true exactly for "1" (older versions wrote only that)
    Int,          // an integer, non-zero is true; text is a parse error
    IntInPreset,  // Int in preset sections, Plain in the top section
};

// A correction made to a value as its line is read, before the load checks.
enum class OnRead : unsigned char {
    None,
    PercentThenClamp,  // above hi it is a percentage of older versions (divided by 100); then clamped to [lo, hi]
    CapAbove,          // above hi becomes hi
    Clamp,             // clamped into [lo, hi]
    CapAboveInPreset,  // CapAbove, in preset sections only
    ResetUpToVersion,  // top section of a file not later than `version`: set to 0, save requested
};

struct ReadRule {
    BoolSyntax bools = BoolSyntax::Plain;
    OnRead on_read = OnRead::None;
    double lo = 0.0;
    double hi = 0.0;
    std::string_view version;
    std::string_view older_name;  // the key older versions wrote; empty: none
    bool older_name_top_only = false;
};

// ---- settings panel ----------------------------------------------------------------------

enum class ValueFormat : unsigned char { Plain, Percent, PercentTorque };

// A setting's row on the settings panel: floats are sliders, bools check boxes, ints combo
// boxes. An empty label: the setting has no row of its own.
struct PanelLook {
    const char* section = "";  // the innermost section holding the row; keys the label's uniqueness
    const char* label = "";
    float min = 0.0f;
    float max = 0.0f;
    const char* format = "%.2f";
    ValueFormat value_format = ValueFormat::Plain;
    float torque_nm = 0.0f;              // nominal torque at 100% (percent-and-torque format)
    const char* const* items = nullptr;  // combo items
    int item_count = 0;
    std::string_view tooltip;
};

// ---- the row -----------------------------------------------------------------------------

struct SettingDef {
    std::string_view key;
    SettingType type;
    double default_value;  // bools: 0 or 1
    SettingRange apply_range;
    // Exactly one of these is set, matching type.
    float FfbSettings::*f = nullptr;
    int FfbSettings::*i = nullptr;
    bool FfbSettings::*b = nullptr;
    // config.ini: group and 1-based place in the top section, 1-based place in a preset body.
    IniGroupId ini_group = IniGroupId::General;
    int top_place = 0;
    int body_place = 0;
    ReadRule read;
    LoadRule load;
    PanelLook panel;
    // The telemetry log header: 1-based line among the settings, and its name; 0: not logged.
    int log_place = 0;
    std::string_view log_name;
    // An effect's strength or switch: at 0 (off) its component of the force is silent.
    bool effect = false;

    constexpr SettingDef Top(IniGroupId group, int place) const {
        SettingDef d = *this;
        d.ini_group = group;
        d.top_place = place;
        return d;
    }
    constexpr SettingDef Body(int place) const {
        SettingDef d = *this;
        d.body_place = place;
        return d;
    }
    constexpr SettingDef Read(ReadRule rule) const {
        SettingDef d = *this;
        d.read = rule;
        return d;
    }
    constexpr SettingDef OlderName(std::string_view older, bool topOnly = false) const {
        SettingDef d = *this;
        d.read.older_name = older;
        d.read.older_name_top_only = topOnly;
        return d;
    }
    constexpr SettingDef Load(int step, LoadRule rule) const {
        SettingDef d = *this;
        d.load = rule;
        d.load.step = step;
        return d;
    }
    constexpr SettingDef Panel(const char* section, const char* label, PanelLook look,
                               std::string_view tooltip = {}) const {
        SettingDef d = *this;
        d.panel = look;
        d.panel.section = section;
        d.panel.label = label;
        d.panel.tooltip = tooltip;
        return d;
    }
    constexpr SettingDef Log(int place, std::string_view name) const {
        SettingDef d = *this;
        d.log_place = place;
        d.log_name = name;
        return d;
    }
    constexpr SettingDef Effect() const {
        SettingDef d = *this;
        d.effect = true;
        return d;
    }
};

// Look-up by configuration key; nullptr when the key is not a setting.
const SettingDef* FindSetting(std::string_view key);

// Value of a setting as a double (bools 0/1), and a raw store without limits (ints are rounded
// to the nearest integer, bools are true for any non-zero value).
double GetSetting(const FfbSettings& s, const SettingDef& def);
void SetSetting(FfbSettings& s, const SettingDef& def, double value);

// Every effect off (the rows marked Effect): only the base steering torque reaches the output.
// The rest of the settings stay as they are.
void TurnEffectsOff(FfbSettings& s);

// A value limited to a range; `limitedSoFar` holds the settings a range depends on.
float LimitToRange(float v, const SettingRange& r, const FfbSettings& limitedSoFar);
int LimitToRange(int v, const SettingRange& r);

// The range a value read from a file (config.ini, a preset section, a preset file) is held to:
// the Apply range, narrowed to what the settings panel offers where the panel offers less. A
// typo (gain=50 for 0.50) must not reach the wheel as a force the panel could never set.
constexpr SettingRange LoadedRange(const SettingDef& def) {
    SettingRange r = def.apply_range;
    if (r.kind != RangeKind::Between || def.panel.label[0] == '\0') return r;
    double lo = 0.0, hi = 0.0;
    if (def.type == SettingType::Float) {
        lo = static_cast<double>(def.panel.min);
        hi = static_cast<double>(def.panel.max);
    } else if (def.type == SettingType::Int && def.panel.item_count > 0) {
        hi = def.panel.item_count - 1;  // a combo's items are its values 0..n-1
    } else {
        return r;
    }
    if (lo > r.lo) r.lo = lo;
    if (hi < r.hi) r.hi = hi;
    return r;
}

// Which ranges a limiting copy uses: Apply's, or the narrower ones of a value read from a file.
enum class LimitMode { Apply, Loaded };

// Copies every setting from src into dst, limited to its range. A float that is not finite
// (a corrupt file, a bad edit) becomes its default instead of poisoning the force computation.
// src and dst may be the same object.
void CopyLimited(FfbSettings& dst, const FfbSettings& src, LimitMode mode);
