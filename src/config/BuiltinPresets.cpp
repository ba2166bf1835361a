#include "config/BuiltinPresets.h"

#include <optional>
#include <string_view>

#include "config/BuiltinPresetsText.h"
#include "config/IniSyntax.h"
#include "settings/Settings.h"

// The presets are data, config/BuiltinPresets.ini, compiled in as text: one section per preset
// with every setting, the form a preset file has. The presets test exports them and compares the
// result with that file. Values are taken as written, without the checks of a config.ini load:
// some lie outside them on purpose (brake_load_cap 81, sop_yaw_gain 5, sop_scale 0) and reach the
// engine through Apply's limits only.
std::vector<Preset> BuiltinPresets() {
    constexpr std::string_view kHeader = "[Preset:";
    std::vector<Preset> list;
    std::string_view text = kBuiltinPresetsText;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with(kHeader) && line.ends_with(']')) {
            list.emplace_back(std::string(line.substr(kHeader.size(), line.size() - kHeader.size() - 1)), true);
            continue;
        }
        const std::optional<ini::KeyValue> kv = ini::SplitKeyValue(line);
        if (!kv || list.empty()) continue;
        Preset& p = list.back();
        if (kv->key == "app_version") {
            p.app_version = std::string(kv->value);
            continue;
        }
        const SettingDef* def = FindSetting(kv->key);
        const std::optional<double> value = ini::ParseDouble(kv->value);
        if (def && value) SetSetting(p, *def, *value);
    }
    return list;
}
