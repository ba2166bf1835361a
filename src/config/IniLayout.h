#pragma once
// The order in which config.ini and preset files list their keys, and the writers of the
// settings parts. A key of the top section is a setting of the table, invert_force or an
// application-level key; the preset body holds app_version and exactly the table's settings.
// The places of the settings come from their rows in the settings table.
#include <span>
#include <string>
#include <string_view>

#include "settings/Settings.h"

struct Preset;

struct IniGroup {
    std::string_view comment;
    std::span<const std::string_view> keys;
};

// The top section, group by group.
std::span<const IniGroup> TopSectionGroups();

// The text of a setting's value as the file holds it.
std::string FormatSetting(const FfbSettings& s, const SettingDef& def);

// Appends one "key=value\n" line per setting, in preset body order.
void AppendSettingsBody(std::string& out, const FfbSettings& s);

// "[Preset:name]", app_version and the settings; each line ends in "\n".
void AppendPresetSection(std::string& out, const Preset& p);
