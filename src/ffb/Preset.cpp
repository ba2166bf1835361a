/*
 * Copies and compares whole sets of settings, so a preset can be applied, captured or validated
 * without naming single fields.
 */
#include "ffb/Preset.h"

#include <cmath>

#include "settings/EngineSettings.h"
#include "settings/SettingTable.h"

void Preset::Apply(EngineSettings& settings) const {
    CopyLimited(settings, *this, LimitMode::Apply);
    ++settings.rim_target_epoch;
}

void Preset::UpdateFromEngine(const FfbSettings& settings) {
    // Assigns only the base part, so the preset keeps its own name and built-in flag.
    static_cast<FfbSettings&>(*this) = settings;
    app_version = kAppVersion;
}

void Preset::Validate() { CopyLimited(*this, *this, LimitMode::Loaded); }

bool Preset::Equals(const Preset& other) const {
    for (const SettingDef& def : kSettingDefs) {
        switch (def.type) {
            case SettingType::Float:
                // Written as a negated "less than" so that a NaN on either side counts as
                // different.
                if (!(std::fabs(static_cast<double>(this->*def.f) - static_cast<double>(other.*def.f)) < 0.0001))
                    return false;
                break;
            case SettingType::Int:
                if (this->*def.i != other.*def.i) return false;
                break;
            case SettingType::Bool:
                if (this->*def.b != other.*def.b) return false;
                break;
        }
    }
    return true;
}
