/*
 * Reads, stores and limits settings through their table rows, using the member pointer that
 * matches the row's type. SetSetting stores a value without applying its range; CopyLimited is the
 * step that brings a whole record within its ranges, one row at a time, through the two
 * LimitToRange overloads.
 */
#include "settings/Settings.h"

#include "settings/SettingTable.h"

#include <algorithm>
#include <cmath>

const SettingDef* FindSetting(std::string_view key) {
    const std::size_t n = SettingIndex(key);
    return n < kSettingDefs.size() ? &kSettingDefs[n] : nullptr;
}

double GetSetting(const FfbSettings& s, const SettingDef& def) {
    switch (def.type) {
        case SettingType::Float: return static_cast<double>(s.*def.f);
        case SettingType::Int: return static_cast<double>(s.*def.i);
        case SettingType::Bool: return (s.*def.b) ? 1.0 : 0.0;
    }
    return 0.0;
}

void SetSetting(FfbSettings& s, const SettingDef& def, double value) {
    switch (def.type) {
        case SettingType::Float: s.*def.f = static_cast<float>(value); break;
        case SettingType::Int:
            // NaN would pass through round and clamp, and converting it to int is undefined.
            if (!std::isfinite(value)) value = def.default_value;
            // Clamping comes before the cast because an out-of-range double has no defined int
            // value: 15.6 becomes 16 and 1e12 becomes 2147483647.
            value = std::clamp(std::round(value), -2147483648.0, 2147483647.0);
            s.*def.i = static_cast<int>(value);
            break;
        case SettingType::Bool: s.*def.b = value != 0.0; break;
    }
}

void TurnEffectsOff(FfbSettings& s) {
    for (const SettingDef& def : kSettingDefs)
        if (def.effect) SetSetting(s, def, 0.0);
}

namespace {

// min with the upper bound first, then max with the lower one.
template <typename T>
T Between(T v, T lo, T hi) {
    return std::max(std::min(v, hi), lo);
}

}  // namespace

float LimitToRange(float v, const SettingRange& r, const FfbSettings& limitedSoFar) {
    switch (r.kind) {
        case RangeKind::None: return v;
        case RangeKind::Between: return Between(v, static_cast<float>(r.lo), static_cast<float>(r.hi));
        case RangeKind::AtLeastAlphaThresholdPlus:
            // The lower bound is applied last, so it wins if the threshold plus lo exceeds hi.
            return std::max(std::min(v, static_cast<float>(r.hi)),
                            limitedSoFar.slope_alpha_threshold + static_cast<float>(r.lo));
        case RangeKind::OddWindow: return v;  // only used for an int
    }
    return v;
}

int LimitToRange(int v, const SettingRange& r) {
    const int lo = static_cast<int>(r.lo);
    const int hi = static_cast<int>(r.hi);
    switch (r.kind) {
        case RangeKind::None: return v;
        case RangeKind::Between: return Between(v, lo, hi);
        case RangeKind::OddWindow: {
            int w = Between(v, lo, hi);
            // 14 becomes 15. An even hi would be passed by one, so hi has to be odd for the result
            // to stay within it.
            if (w % 2 == 0) w += 1;
            return w;
        }
        case RangeKind::AtLeastAlphaThresholdPlus: return v;  // only used for a float
    }
    return v;
}

void CopyLimited(FfbSettings& dst, const FfbSettings& src, LimitMode mode) {
    // Walk in table order: a limit that depends on another setting reads dst, which already
    // holds that setting's limited value.
    for (const SettingDef& def : kSettingDefs) {
        const SettingRange range = mode == LimitMode::Apply ? def.apply_range : LoadedRange(def);
        switch (def.type) {
            case SettingType::Float: {
                float v = src.*def.f;
                // This has to precede the limiting, since min and max with these argument orders
                // let NaN through. Infinity also becomes the default, not the nearest bound.
                if (!std::isfinite(v)) v = static_cast<float>(def.default_value);
                dst.*def.f = LimitToRange(v, range, dst);
                break;
            }
            case SettingType::Int: dst.*def.i = LimitToRange(src.*def.i, range); break;
            case SettingType::Bool: dst.*def.b = src.*def.b; break;
        }
    }
}
