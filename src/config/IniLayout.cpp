/*
 * Turns settings into the text of config.ini and of preset files, with the key order worked out at
 * compile time from the rows of the settings table. A row's ini_group and top_place fix its slot
 * in the top section, its body_place fixes its slot in a preset body. The top groups hold only
 * comments and key names, so whoever writes that section pairs them with values from
 * FormatSetting. The preset writers get the same formatting by walking kBodyIndices.
 */
#include "config/IniLayout.h"

#include <array>

#include "config/IniSyntax.h"
#include "ffb/Preset.h"
#include "settings/SettingTable.h"

namespace {

constexpr std::string_view kSystemKeys[] = {"ini_version",        "always_on_top", "last_device_guid",
                                            "last_preset_name",   "win_pos_x",     "win_pos_y",
                                            "win_w_small",        "win_h_small",   "win_w_large",
                                            "win_h_large",        "show_graphs",   "ui_scale",
                                            "auto_start_logging", "log_path"};

constexpr std::size_t CountInGroup(IniGroupId group) {
    std::size_t n = 0;
    for (const SettingDef& d : kSettingDefs)
        if (d.ini_group == group) ++n;
    return n;
}

// The keys of one group of the top section: `lead` (keys that are not settings) first, then the
// group's settings by their place.
template <IniGroupId Group, std::size_t Lead = 0>
constexpr auto GroupKeys(std::array<std::string_view, Lead> lead = {}) {
    std::array<std::string_view, Lead + CountInGroup(Group)> keys{};
    for (std::size_t n = 0; n < Lead; ++n) keys[n] = lead[n];
    // Places count from 1 within a group and come after the lead keys: in General, Lead is 1, so
    // top_place 1 lands in slot 1 + 1 - 1 = 1, right behind invert_force in slot 0. Places must
    // run from 1 to the group's count without repeats, since a repeated one would overwrite a key
    // and leave another slot empty.
    for (const SettingDef& d : kSettingDefs)
        if (d.ini_group == Group) keys[Lead + static_cast<std::size_t>(d.top_place) - 1] = d.key;
    return keys;
}

constexpr auto kGeneralKeys = GroupKeys<IniGroupId::General, 1>({"invert_force"});
constexpr auto kFrontAxleKeys = GroupKeys<IniGroupId::FrontAxle>();
constexpr auto kRearAxleKeys = GroupKeys<IniGroupId::RearAxle>();
constexpr auto kPhysicsKeys = GroupKeys<IniGroupId::Physics>();
constexpr auto kBrakingKeys = GroupKeys<IniGroupId::Braking>();
constexpr auto kVibrationKeys = GroupKeys<IniGroupId::Vibration>();
constexpr auto kAdvancedKeys = GroupKeys<IniGroupId::Advanced>();

constexpr IniGroup kTopGroups[] = {
    {"; --- System & Window ---", kSystemKeys},
    {"; --- General FFB ---", kGeneralKeys},
    {"; --- Front Axle (Understeer) ---", kFrontAxleKeys},
    {"; --- Rear Axle (Oversteer) ---", kRearAxleKeys},
    {"; --- Physics (Grip & Slip Angle) ---", kPhysicsKeys},
    {"; --- Braking & Lockup ---", kBrakingKeys},
    {"; --- Vibration Effects ---", kVibrationKeys},
    {"; --- Advanced Settings ---", kAdvancedKeys},
};
static_assert(std::size(kTopGroups) == kIniGroupCount + 1, "one comment per group of settings, after the system group");

// The body order resolved to table positions once, at compile time.
constexpr std::array<std::size_t, kSettingCount> kBodyIndices = [] {
    // This inverts the table: the setting in row 7 with body_place 1 puts 7 into indices[0], so
    // walking the array gives the rows in file order.
    std::array<std::size_t, kSettingCount> indices{};
    for (std::size_t n = 0; n < kSettingCount; ++n)
        indices[static_cast<std::size_t>(kSettingDefs[n].body_place) - 1] = n;
    return indices;
}();

}  // namespace

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const IniGroup> TopSectionGroups() { return kTopGroups; }

std::string FormatSetting(const FfbSettings& s, const SettingDef& def) {
    switch (def.type) {
        // The row's type decides which of its member pointers is followed, so type and pointer
        // must agree in the table.
        case SettingType::Float: return ini::FormatFloat(s.*def.f);
        case SettingType::Int: return std::to_string(s.*def.i);
        case SettingType::Bool: return ini::FormatBool(s.*def.b);
    }
    return {};
}

void AppendSettingsBody(std::string& out, const FfbSettings& s) {
    for (std::size_t index : kBodyIndices) {
        const SettingDef& def = kSettingDefs[index];
        out.append(def.key).append("=").append(FormatSetting(s, def)).append("\n");
    }
}

void AppendPresetSection(std::string& out, const Preset& p) {
    // SingleLine keeps a line break in the name from starting a line of its own. It leaves a ']'
    // alone, and the reader ends the name at the first one, so user names pass StorableName before
    // they get here.
    out.append("[Preset:").append(ini::SingleLine(p.name)).append("]\n");
    out.append("app_version=").append(ini::SingleLine(p.app_version)).append("\n");
    AppendSettingsBody(out, p);
}
