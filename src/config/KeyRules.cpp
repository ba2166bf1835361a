#include "config/KeyRules.h"

#include <algorithm>
#include <array>
#include <optional>

#include "config/IniSyntax.h"
#include "config/VersionCompare.h"

namespace {

// Older names of settings, still read so that files of earlier versions keep their values.
struct OlderName {
    std::string_view old_key;
    std::string_view key;
    bool top_only;
};
constexpr std::array<OlderName, 6> kOlderNames = {{
    {"smoothing", "sop_smoothing_factor", true},
    {"dynamic_weight_gain", "long_load_effect", false},
    {"dynamic_weight_smoothing", "long_load_smoothing", false},
    {"slope_negative_threshold", "slope_min_threshold", false},
    {"max_load_factor", "texture_load_cap", false},
    {"tactile_gain", "vibration_gain", false},
}};

// Booleans written by older versions as "1" only: "true" reads as false for these.
constexpr std::array<std::string_view, 3> kBoolOneOnly = {
    "slope_detection_enabled", "slope_confidence_enabled", "slope_use_torque"};

// Booleans read as integers (non-zero is true; text is a parse error).
bool IsBoolInt(IniSection where, std::string_view key) {
    if (key == "understeer_affects_sop") return true;
    return where == IniSection::Preset && key == "abs_pulse_enabled";
}

template <typename C>
bool Contains(const C& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

std::string_view CanonicalKey(IniSection where, std::string_view key) {
    for (const OlderName& n : kOlderNames) {
        if (n.old_key == key && (!n.top_only || where == IniSection::Top)) return n.key;
    }
    return key;
}

// The single torque setting of older versions: a value above 40 was the "100 Nm" scaling hack
// and is undone later by scaling gain; anything else was both the base and the rim torque.
KeyResult ReadMaxTorqueRef(std::string_view value, FfbSettings& s, SectionReadState& state) {
    std::optional<float> x = ini::ParseFloat(value);
    if (!x) return KeyResult::ParseError;
    if (*x > 40.0f) {
        s.wheelbase_max_nm = 15.0f;
        s.target_rim_nm = 10.0f;
        state.legacy_torque = true;
        state.legacy_torque_ref = *x;
    } else {
        s.wheelbase_max_nm = *x;
        s.target_rim_nm = *x;
    }
    state.save_requested = true;
    return KeyResult::Stored;
}

// Corrections applied to a value as it is read, before the checks that follow a load.
void CorrectOnRead(IniSection where, std::string_view key, FfbSettings& s, SectionReadState& state) {
    if (key == "understeer") {
        // Older versions stored a percentage.
        if (s.understeer > 2.0f) s.understeer /= 100.0f;
        s.understeer = std::clamp(s.understeer, 0.0f, 2.0f);
    } else if (key == "gyro_gain") {
        if (s.gyro_gain > 1.0f) s.gyro_gain = 1.0f;
    } else if (key == "lat_load_transform") {
        s.lat_load_transform = std::clamp(s.lat_load_transform, 0, 3);
    } else if (key == "long_load_transform") {
        s.long_load_transform = std::clamp(s.long_load_transform, 0, 3);
    } else if (key == "brake_load_cap" && where == IniSection::Preset) {
        if (s.brake_load_cap > 10.0f) s.brake_load_cap = 10.0f;
    } else if (key == "sop_smoothing_factor" && where == IniSection::Top) {
        // Before 0.7.147 the factor meant the opposite; such a value is reset, not converted.
        if (IsVersionLessEqual(state.version, "0.7.146")) {
            s.sop_smoothing_factor = 0.0f;
            state.save_requested = true;
        }
    }
}

}  // namespace

KeyResult ReadSettingKey(IniSection where, std::string_view key, std::string_view value,
                         FfbSettings& settings, SectionReadState& state) {
    if (key == "max_torque_ref") return ReadMaxTorqueRef(value, settings, state);

    const std::string_view canonical = CanonicalKey(where, key);
    const SettingDef* def = FindSetting(canonical);
    if (!def) return KeyResult::Unknown;

    switch (def->type) {
    case SettingType::Float: {
        std::optional<float> v = ini::ParseFloat(value);
        if (!v) return KeyResult::ParseError;
        settings.*def->f = *v;
        break;
    }
    case SettingType::Int: {
        std::optional<int> v = ini::ParseInt(value);
        if (!v) return KeyResult::ParseError;
        settings.*def->i = *v;
        break;
    }
    case SettingType::Bool: {
        if (IsBoolInt(where, canonical)) {
            std::optional<bool> v = ini::ParseBoolInt(value);
            if (!v) return KeyResult::ParseError;
            settings.*def->b = *v;
        } else if (Contains(kBoolOneOnly, canonical)) {
            settings.*def->b = ini::ParseBoolOneOnly(value);
        } else {
            settings.*def->b = ini::ParseBool(value);
        }
        break;
    }
    }
    CorrectOnRead(where, canonical, settings, state);
    return KeyResult::Stored;
}
