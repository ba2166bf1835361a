#include "config/LoadChecks.h"

#include <algorithm>
#include <cmath>

#include "config/VersionCompare.h"
#include "logging/Logger.h"
#include "settings/SettingTable.h"

namespace {

// The steps that are migrations rather than a setting's own check.
constexpr int kSlopeSensitivityMigrationStep = 12;
constexpr int kSlopeThresholdOrderStep = 13;
constexpr int kLegacyTorqueStep = 18;
constexpr int kLastStep = 21;

constexpr bool NoRowChecksAtAMigrationStep() {
    for (const SettingDef& d : kSettingDefs) {
        const int step = d.load.step;
        if (step == kSlopeSensitivityMigrationStep || step == kSlopeThresholdOrderStep || step == kLegacyTorqueStep ||
            step > kLastStep)
            return false;
    }
    return true;
}
static_assert(NoRowChecksAtAMigrationStep(), "the migration steps belong to the migrations alone");

void Report(const LoadRule& r, double was) {
    if (r.message) Logger::Instance().Log(r.message, was);
}

void CheckFloat(float& v, const SettingDef& def, const FfbSettings& s) {
    const LoadRule& r = def.load;
    const float lo = static_cast<float>(r.lo);
    const float hi = static_cast<float>(r.hi);
    const float reset = static_cast<float>(r.reset);
    switch (r.check) {
        case LoadCheck::None: return;
        case LoadCheck::ApplyRange: v = LimitToRange(v, def.apply_range, s); return;
        case LoadCheck::Clamp:
            // A clamp with a message reports the value as read, and only when it changes it.
            if (r.message && (v < lo || v > hi)) Report(r, static_cast<double>(v));
            v = std::clamp(v, lo, hi);
            return;
        case LoadCheck::ResetBelow:
            if (v < lo) {
                Report(r, static_cast<double>(v));
                v = reset;
            }
            return;
        case LoadCheck::ResetOutside:
            if (v < lo || v > hi) {
                Report(r, static_cast<double>(v));
                v = reset;
            }
            return;
        case LoadCheck::ConfidenceRamp: v = std::max(std::min(v, hi), s.slope_alpha_threshold + lo); return;
    }
}

void CheckInt(int& v, const SettingDef& def) {
    const LoadRule& r = def.load;
    switch (r.check) {
        case LoadCheck::ApplyRange: v = LimitToRange(v, def.apply_range); return;
        case LoadCheck::Clamp: v = std::clamp(v, static_cast<int>(r.lo), static_cast<int>(r.hi)); return;
        default: return;
    }
}

void RunStep(int step, FfbSettings& s) {
    for (const SettingDef& def : kSettingDefs) {
        if (def.load.step != step) continue;
        if (def.f) CheckFloat(s.*def.f, def, s);
        if (def.i) CheckInt(s.*def.i, def);
    }
}

// Files from before the explicit thresholds kept the default pair and expressed the range
// through the sensitivity alone.
void MigrateSlopeSensitivity(FfbSettings& s) {
    if (s.slope_min_threshold == -0.3f && s.slope_max_threshold == -2.0f && s.slope_sensitivity != 0.5f &&
        s.slope_sensitivity > 0.01f) {
        s.slope_max_threshold = static_cast<float>(static_cast<double>(s.slope_min_threshold) -
                                                   8.0 / static_cast<double>(s.slope_sensitivity));
        Logger::Instance().Log("[Config] Migrated slope_sensitivity %.2f to max_threshold %.2f",
                               static_cast<double>(s.slope_sensitivity), static_cast<double>(s.slope_max_threshold));
    }
}

void OrderSlopeThresholds(FfbSettings& s) {
    if (s.slope_max_threshold > s.slope_min_threshold) {
        std::swap(s.slope_min_threshold, s.slope_max_threshold);
        Logger::Instance().Log("[Config] Swapped slope thresholds (min should be > max)");
    }
}

// The old "100 Nm" hack scaled every force by the reference torque; gain takes that over.
void MigrateLegacyTorque(FfbSettings& s, SectionReadState& state) {
    if (state.legacy_torque && IsVersionLessEqual(state.version, "0.7.66")) {
        s.gain *= 15.0f / state.legacy_torque_ref;
        Logger::Instance().Log("[Config] Migrated legacy 100Nm hack for main config. Scaling gain.");
        state.save_requested = true;
    }
}

}  // namespace

void CheckLoadedSettings(FfbSettings& s, SectionReadState& state) {
    for (int step = 1; step <= kLastStep; ++step) {
        switch (step) {
            case kSlopeSensitivityMigrationStep: MigrateSlopeSensitivity(s); break;
            case kSlopeThresholdOrderStep: OrderSlopeThresholds(s); break;
            case kLegacyTorqueStep: MigrateLegacyTorque(s, state); break;
            default: RunStep(step, s); break;
        }
    }

    // Everything else a file can hold goes through the ranges of a loaded value: Apply's, narrowed
    // to the panel's (gain=50 is a typo for 0.50, not 5000 %). The load lists and logs what
    // changed against the file's own text.
    CopyLimited(s, s, LimitMode::Loaded);
}
