#pragma once
// How one key=value line of config.ini or a preset section lands in the settings. Every key of
// the settings table is read with its own type; a setting whose line reads otherwise (an older
// name, another boolean spelling, a value corrected while reading) says so in its row.
#include <string>
#include <string_view>

#include "settings/Settings.h"

// Which part of a file the line came from: a few rules hold only in one of them.
enum class IniSection { Top, Preset };

// What reading has learned so far about the section being read.
struct SectionReadState {
    std::string version;               // ini_version (top) or app_version (preset) seen so far
    bool save_requested = false;       // a migration changed a value: rewrite the file
    bool legacy_torque = false;        // max_torque_ref above 40 was read
    float legacy_torque_ref = 100.0f;  // ... and its value
};

enum class KeyResult { Unknown, Stored, ParseError };

// Offers one key to the readers of the settings table. Unknown keys are left to the caller
// (application-level keys of the top section, or silence).
KeyResult ReadSettingKey(IniSection where, std::string_view key, std::string_view value, FfbSettings& settings,
                         SectionReadState& state);
