/*
 * Stores one key=value pair in the settings: the key picks a row of the settings table, the row's
 * type picks the parser, and the row's read rule then corrects a float or int. What concerns more
 * than the one setting travels in SectionReadState, which the caller carries from line to line of
 * a section. A version counts only once its own line has been read, so it has to stand before the
 * keys whose reset depends on it.
 */
#include "config/KeyRules.h"

#include <algorithm>
#include <optional>

#include "config/IniSyntax.h"
#include "config/VersionCompare.h"
#include "settings/SettingTable.h"

namespace {

// The setting a key names, under its current or its older name.
const SettingDef* SettingOfKey(IniSection where, std::string_view key) {
    // Current names win over older ones in the whole table. An older name marked top-only stays
    // unknown in a preset section.
    if (const SettingDef* def = FindSetting(key)) return def;
    for (const SettingDef& def : kSettingDefs) {
        const ReadRule& r = def.read;
        if (!r.older_name.empty() && r.older_name == key && (!r.older_name_top_only || where == IniSection::Top))
            return &def;
    }
    return nullptr;
}

// The single torque setting of older versions: a value above 40 was the "100 Nm" scaling hack
// and is undone later by scaling gain; anything else was both the base and the rim torque.
KeyResult ReadMaxTorqueRef(std::string_view value, FfbSettings& s, SectionReadState& state) {
    std::optional<float> x = ini::ParseFloat(value);
    if (!x) return KeyResult::ParseError;
    // With max_torque_ref=100 the base becomes 15, the rim 10, and 100 is kept in the state so
    // that gain can later be multiplied by 15 / 100. With 30, or exactly 40, both torques take the
    // value itself and gain stays as it is.
    if (*x > 40.0f) {
        s.wheelbase_max_nm = 15.0f;
        s.target_rim_nm = 10.0f;
        state.legacy_torque = true;
        state.legacy_torque_ref = *x;
    } else {
        s.wheelbase_max_nm = *x;
        s.target_rim_nm = *x;
    }
    // Both branches ask for a rewrite, because the value now lives under two other keys.
    state.save_requested = true;
    return KeyResult::Stored;
}

template <typename T>
void CorrectValue(T& v, const ReadRule& r, IniSection where, SectionReadState& state) {
    const T lo = static_cast<T>(r.lo);
    const T hi = static_cast<T>(r.hi);
    switch (r.on_read) {
        case OnRead::None: return;
        case OnRead::PercentThenClamp:
            // Only a value above the upper limit is taken for a percentage: with a limit of 2, a
            // stored 85 becomes 0.85 while 1.5 stays 1.5. The clamp follows for values still
            // outside the range.
            if (v > hi) v /= static_cast<T>(100);
            v = std::clamp(v, lo, hi);
            return;
        // In a preset section this acts like CapAbove; in the top section the value stays as read.
        // Neither rule has a lower limit.
        case OnRead::CapAboveInPreset:
            if (where != IniSection::Preset) return;
            [[fallthrough]];
        case OnRead::CapAbove:
            if (v > hi) v = hi;
            return;
        case OnRead::Clamp: v = std::clamp(v, lo, hi); return;
        case OnRead::ResetUpToVersion:
            // A version equal to the row's is still reset. The setting goes to zero whatever the
            // file said, and the file is rewritten.
            if (where == IniSection::Top && IsVersionLessEqual(state.version, r.version)) {
                v = T{};
                state.save_requested = true;
            }
            return;
    }
}

}  // namespace

KeyResult ReadSettingKey(IniSection where, std::string_view key, std::string_view value, FfbSettings& settings,
                         SectionReadState& state) {
    // Handled ahead of the table lookup because this one key fills two settings.
    if (key == "max_torque_ref") return ReadMaxTorqueRef(value, settings, state);

    const SettingDef* def = SettingOfKey(where, key);
    if (!def) return KeyResult::Unknown;
    const ReadRule& rule = def->read;

    switch (def->type) {
        case SettingType::Float: {
            std::optional<float> v = ini::ParseFloat(value);
            // The setting is assigned only after a successful parse, so a bad value leaves what it
            // held before.
            if (!v) return KeyResult::ParseError;
            settings.*def->f = *v;
            CorrectValue(settings.*def->f, rule, where, state);
            break;
        }
        case SettingType::Int: {
            std::optional<int> v = ini::ParseInt(value);
            if (!v) return KeyResult::ParseError;
            settings.*def->i = *v;
            CorrectValue(settings.*def->i, rule, where, state);
            break;
        }
        case SettingType::Bool: {
            // The spellings differ at the edges: read as Int, "2" is true and "true" is a parse
            // error; read by ParseBool, "true" is true and "2" is false. IntInPreset uses the
            // first way in presets and the second in the top section.
            const bool asInt = rule.bools == BoolSyntax::Int ||
                               (rule.bools == BoolSyntax::IntInPreset && where == IniSection::Preset);
            if (asInt) {
                std::optional<bool> v = ini::ParseBoolInt(value);
                if (!v) return KeyResult::ParseError;
                settings.*def->b = *v;
            } else if (rule.bools == BoolSyntax::OneOnly) {
                settings.*def->b = ini::ParseBoolOneOnly(value);
            } else {
                settings.*def->b = ini::ParseBool(value);
            }
            break;
        }
    }
    return KeyResult::Stored;
}
