#pragma once
// A named set of force-feedback settings: a built-in preset, a user preset or an imported file.
#include <string>

#include "base/Version.h"
#include "settings/EngineSettings.h"
#include "settings/Settings.h"

struct Preset : FfbSettings {
    std::string name = "Unnamed";
    bool is_builtin = false;
    // The program version whose conventions the values follow; migrations compare it.
    std::string app_version = kAppVersion;

    Preset() = default;
    Preset(std::string presetName, bool builtin) : name(std::move(presetName)), is_builtin(builtin) {}

    FfbSettings& Settings() { return *this; }
    const FfbSettings& Settings() const { return *this; }

    // Copies the settings into `settings`, each limited to its range, and moves its rim-target
    // epoch so the engine restarts its normalization from the preset's rim target.
    // invert_force is not a preset setting and is left alone.
    void Apply(EngineSettings& settings) const;
    // Copies the settings as they are and stamps the current version.
    void UpdateFromEngine(const FfbSettings& settings);
    // Limits the preset's own values to the ranges of a value read from a file (presets read
    // from config.ini or imported): Apply's, narrowed to what the settings panel offers.
    void Validate();
    // Same settings; floats within 0.0001. Name, built-in flag and version are not compared.
    bool Equals(const Preset& other) const;
};
