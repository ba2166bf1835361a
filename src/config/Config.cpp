#include "config/Config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "base/Version.h"
#include "config/AtomicFile.h"
#include "config/ButtonBindings.h"
#include "config/DroppedLines.h"
#include "config/IniLayout.h"
#include "config/IniSyntax.h"
#include "config/KeyRules.h"
#include "config/LoadChecks.h"
#include "config/PresetBindingLine.h"
#include "config/VersionCompare.h"
#include "config/WheelbaseAnswers.h"
#include "logging/Logger.h"
#include "settings/EngineSettings.h"
#include "settings/SettingTable.h"

// A setting of the top section as the file gave it, to tell afterwards whether the reading and
// the load checks corrected it.
struct ReadSetting {
    const SettingDef* def;
    std::string text;
    bool parseError;
};

namespace {

// The installation's own settings of the top section, besides invert_force.
struct AppKey {
    std::string_view key;
    std::variant<bool Config::*, int Config::*, float Config::*, std::string Config::*> field;
};
const AppKey kAppKeys[] = {
    {"always_on_top", &Config::always_on_top},
    {"last_device_guid", &Config::last_device_guid},
    {"last_preset_name", &Config::last_preset_name},
    {"win_pos_x", &Config::win_pos_x},
    {"win_pos_y", &Config::win_pos_y},
    {"win_w_small", &Config::win_w_small},
    {"win_h_small", &Config::win_h_small},
    {"win_w_large", &Config::win_w_large},
    {"win_h_large", &Config::win_h_large},
    {"show_graphs", &Config::show_graphs},
    {"ui_scale", &Config::ui_scale},
    {"auto_start_logging", &Config::auto_start_logging},
    {"log_path", &Config::log_path},
};

const AppKey* FindAppKey(std::string_view key) {
    for (const AppKey& k : kAppKeys)
        if (k.key == key) return &k;
    return nullptr;
}

KeyResult ReadApplicationKey(Config& config, std::string_view key, std::string_view value, EngineSettings& settings) {
    if (key == "invert_force") {
        std::optional<bool> v = ini::ParseBoolInt(value);
        if (!v) return KeyResult::ParseError;
        settings.invert_force = *v;
        return KeyResult::Stored;
    }
    const AppKey* app = FindAppKey(key);
    if (!app) return KeyResult::Unknown;
    if (const auto* b = std::get_if<bool Config::*>(&app->field)) {
        config.** b = ini::ParseBool(value);
    } else if (const auto* i = std::get_if<int Config::*>(&app->field)) {
        std::optional<int> v = ini::ParseInt(value);
        if (!v) return KeyResult::ParseError;
        config.** i = *v;
    } else if (const auto* f = std::get_if<float Config::*>(&app->field)) {
        std::optional<float> v = ini::ParseFloat(value);
        if (!v) return KeyResult::ParseError;
        config.** f = *v;
    } else {
        config.*std::get<std::string Config::*>(app->field) = std::string(value);
    }
    return KeyResult::Stored;
}

std::string FormatTopKey(const Config& config, std::string_view key, const FfbSettings& live, bool invertForce) {
    if (key == "ini_version") return kAppVersion;
    if (key == "invert_force") return ini::FormatBool(invertForce);
    if (const AppKey* app = FindAppKey(key)) {
        if (const auto* b = std::get_if<bool Config::*>(&app->field)) return ini::FormatBool(config.**b);
        if (const auto* i = std::get_if<int Config::*>(&app->field)) return std::to_string(config.**i);
        if (const auto* f = std::get_if<float Config::*>(&app->field)) return ini::FormatFloat(config.**f);
        return ini::SingleLine(config.*std::get<std::string Config::*>(app->field));
    }
    return FormatSetting(live, *FindSetting(key));
}

// A key the reader would not give back unchanged (it would be trimmed, split, taken for a
// comment or a header, or would break the line or carry control characters into the file) is
// kept in memory but not written.
bool IsWritableStaticLoadKey(const std::string& key) {
    if (key.empty() || key.front() == '[' || key.front() == ';') return false;
    if (key.find('=') != std::string::npos || ini::SingleLine(key) != key) return false;
    return ini::Trim(key).size() == key.size();
}

enum class Reading { Top, StaticLoads, CarPresets, ClassPresets, WheelbaseAnswers, ButtonBindings, Ignored };

constexpr std::string_view kCarPresetsHeader = "[CarPresets]";
constexpr std::string_view kClassPresetsHeader = "[ClassPresets]";

// Written only when there is a binding, so a file without any keeps its layout. The line rule
// (the escapes of backslash and '=') is in config/PresetBindingLine.h.
void AppendBindings(std::string& out, std::string_view header, const std::map<std::string, std::string>& bindings) {
    if (bindings.empty()) return;
    if (!out.ends_with("\n\n")) out.append("\n");
    out.append(header).append("\n");
    for (const auto& [name, preset] : bindings) {
        out.append(EscapeBindingName(ini::SingleLine(name))).append("=");
        out.append(EscapeBindingName(ini::SingleLine(preset))).append("\n");
    }
}

// The same file named relative to another working directory is another file.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

namespace {

std::string SettingText(const FfbSettings& s, const SettingDef& def) {
    if (def.type == SettingType::Int) return std::to_string(s.*def.i);  // a port is no 1e+08
    char text[32];
    std::snprintf(text, sizeof text, "%g", GetSetting(s, def));
    return text;
}

std::string UiScaleText(float scale) {
    return scale == Config::kUiScaleUnset ? "the desktop's" : ini::FormatFloat(scale);
}

// A value the setting now holds differs from the file's when more than float rounding apart.
bool Differs(double held, double read) { return std::fabs(held - read) > 1e-5 * std::max(1.0, std::fabs(read)); }

// Which part of config.ini a section header starts; the preset sections are LoadPresets'.
Reading ReadingFor(std::string_view header) {
    if (header == "[StaticLoads]") return Reading::StaticLoads;
    if (header == kCarPresetsHeader) return Reading::CarPresets;
    if (header == kClassPresetsHeader) return Reading::ClassPresets;
    if (header == WheelbaseAnswers::kHeader) return Reading::WheelbaseAnswers;
    if (header == kButtonBindingsHeader) return Reading::ButtonBindings;
    if (header == "[Presets]" || header.starts_with("[Preset:")) return Reading::Ignored;
    return Reading::Top;
}

// A line of [CarPresets] or [ClassPresets].
void ReadBindingLine(Config& config, std::string_view line, bool carPresets) {
    std::optional<BindingLine> b = ParseBindingLine(line);
    if (!b) {
        // Not taken, so the first save keeps the file as config.ini.bak.
        Logger::Instance().Log("[Config] Ignored line of %s (expected <name>=<preset name>): %s",
                               carPresets ? "[CarPresets]" : "[ClassPresets]", std::string(line).c_str());
        return;
    }
    // In the form the game's names take (game/VehicleIdentification.h), so a hand-written
    // control character still matches the car.
    (carPresets ? config.car_presets : config.class_presets)[ini::SingleLine(b->name)] = ini::SingleLine(b->preset);
}

// A line of [StaticLoads].
KeyResult ReadStaticLoad(Config& config, const ini::KeyValue& kv) {
    std::optional<double> v = ini::ParseDouble(kv.value);
    // A learned load is a divisor of the load-dependent effects: only a positive one can be used.
    if (v && !(*v > 0.0)) v.reset();
    if (!v) return KeyResult::ParseError;
    config.SetStaticLoad(std::string(kv.key), *v);
    return KeyResult::Stored;
}

// Load's reading of config.ini, line by line.
struct ConfigFileReader {
    ConfigFileReader(Config& c, EngineSettings& s) : config(c), settings(s) {}

    Config& config;
    EngineSettings& settings;
    SectionReadState state;
    Reading reading = Reading::Top;
    std::vector<ReadSetting> read;  // the last line of a key wins
    std::optional<std::string> ui_scale_text;
    bool ui_scale_unreadable = false;

    void Line(std::string_view line) {
        if (line.front() == '[') {
            reading = ReadingFor(line);
            return;
        }
        if (reading == Reading::Ignored) return;
        if (reading == Reading::WheelbaseAnswers) {
            config.wheelbase_answers.ReadLine(line);
            return;
        }
        if (reading == Reading::CarPresets || reading == Reading::ClassPresets) {
            ReadBindingLine(config, line, reading == Reading::CarPresets);
            return;
        }
        if (reading == Reading::ButtonBindings) {
            ReadButtonBindingLine(config.button_bindings, line);
            return;
        }
        std::optional<ini::KeyValue> kv = ini::SplitKeyValue(line);
        if (!kv) return;
        const KeyResult result = reading == Reading::StaticLoads ? ReadStaticLoad(config, *kv) : ReadTopKey(*kv);
        if (result == KeyResult::ParseError)
            Logger::Instance().Log("[Config] Error parsing line: %s", std::string(line).c_str());
        if (reading == Reading::Top) Remember(*kv, result);
    }

    KeyResult ReadTopKey(const ini::KeyValue& kv) {
        if (kv.key == "ini_version") {
            state.version = std::string(kv.value);
            Logger::Instance().LogFile("[Config] Loading config version: %s", state.version.c_str());
        }
        KeyResult result = ReadApplicationKey(config, kv.key, kv.value, settings);
        if (result == KeyResult::Unknown) result = ReadSettingKey(IniSection::Top, kv.key, kv.value, settings, state);
        return result;
    }

    void Remember(const ini::KeyValue& kv, KeyResult result) {
        if (kv.key == "ui_scale") {
            ui_scale_text = std::string(kv.value);
            ui_scale_unreadable = result == KeyResult::ParseError;
        }
        if (result == KeyResult::Unknown) return;
        if (const SettingDef* def = FindSetting(kv.key)) {
            std::erase_if(read, [&](const ReadSetting& r) { return r.def == def; });
            read.push_back({def, std::string(kv.value), result == KeyResult::ParseError});
        }
    }
};

}  // namespace

// A typo (2 for 0.2, 150 for 1.5) must not leave a window too large or too small to use: the
// scale is limited to the panel's range, and listed with the other corrections.
void Config::CheckUiScale(const std::optional<std::string>& fileText, bool unreadable) {
    if (!fileText) return;
    if (unreadable) {
        m_load_corrections.push_back({"ui_scale", *fileText, UiScaleText(ui_scale), true, {}, false});
        return;
    }
    const float read = ui_scale;
    if (read == kUiScaleUnset) return;
    ui_scale = std::clamp(read, kMinUiScale, kMaxUiScale);
    if (ui_scale == read) return;
    Logger::Instance().Log("[Config] Invalid ui_scale (%s), limited to %s", fileText->c_str(),
                           UiScaleText(ui_scale).c_str());
    m_load_corrections.push_back({"ui_scale", *fileText, UiScaleText(ui_scale), false, {}, false});
}

// Lists each setting that does not hold the value the file gave it (or whose value was no number).
void Config::ListSettingCorrections(const std::vector<ReadSetting>& read, const FfbSettings& settings) {
    for (const ReadSetting& r : read) {
        const std::optional<double> fileValue = ini::ParseDouble(r.text);
        const bool changed = !r.parseError && fileValue && Differs(GetSetting(settings, *r.def), *fileValue);
        if (r.parseError || changed) {
            m_load_corrections.push_back(
                {std::string(r.def->key), r.text, SettingText(settings, *r.def), r.parseError, {}, false});
            Logger::Instance().LogFile("[Config] Corrected on load: %s",
                                       DescribeCorrection(m_load_corrections.back()).c_str());
        }
    }
}

const std::vector<LoadCorrection>& Config::LoadCorrections() const { return m_load_corrections; }

unsigned Config::LoadCorrectionsVersion() const { return m_load_corrections_version; }

// Printable: the file's value is shown on the console and in the window as it was written.
std::string Config::DescribeCorrection(const LoadCorrection& c) {
    const std::string where = c.where.empty() ? std::string() : ini::SingleLine(c.where) + ": ";
    const std::string value = ini::SingleLine(c.fileValue);
    if (c.unreadable) return where + c.key + "=" + value + " (not a number; kept " + c.newValue + ")";
    return where + c.key + "=" + value + " -> " + c.newValue;
}

void Config::ValidateReadPreset(Preset& p, const std::string& where, bool fromPresetSection) {
    const Preset read = p;
    p.Validate();
    bool listed = false;
    for (const SettingDef& def : kSettingDefs) {
        if (GetSetting(read, def) == GetSetting(p, def)) continue;
        m_load_corrections.push_back(
            {std::string(def.key), SettingText(read, def), SettingText(p, def), false, where, fromPresetSection});
        Logger::Instance().LogFile("[Config] Corrected on %s: %s", fromPresetSection ? "load" : "import",
                                   DescribeCorrection(m_load_corrections.back()).c_str());
        listed = true;
    }
    if (listed) ++m_load_corrections_version;
}

void Config::ForgetPresetSectionCorrections() {
    if (std::erase_if(m_load_corrections, [](const LoadCorrection& c) { return c.fromPresetSection; }) > 0)
        ++m_load_corrections_version;
}

void Config::Load(EngineSettings& settings, const std::string& pathArg) {
    const std::string path = pathArg.empty() ? default_path : pathArg;
    Logger& log = Logger::Instance();
    for (const std::string& leftover : RemoveLeftoverTempFiles(path))
        log.LogFile("[Config] Removed %s, left by an interrupted save.", leftover.c_str());
    m_loaded_path = AbsolutePath(path);
    m_loaded_text = ReadWholeFile(path);

    car_presets.clear();
    class_presets.clear();
    wheelbase_answers.Clear();
    button_bindings.ClearAll();
    m_load_corrections.clear();
    ++m_load_corrections_version;
    ConfigFileReader reader(*this, settings);
    const bool opened = ini::ForEachLine(path, [&](std::string_view line) { reader.Line(line); });
    if (!opened) {
        log.LogFile("[Config] No config found, using defaults.");
        return;
    }

    CheckLoadedSettings(settings, reader.state);
    ++settings.rim_target_epoch;  // the engine starts its normalization from the loaded rim target
    ListSettingCorrections(reader.read, settings);
    CheckUiScale(reader.ui_scale_text, reader.ui_scale_unreadable);
    if (reader.state.save_requested) RequestSave();
    log.LogFile("[Config] Loaded from %s", path.c_str());
}

std::string Config::SerializeConfig(const EngineSettings& settings) {
    // The window's own record: the force loop has its copy.
    const FfbSettings& live = settings;
    const bool invertForce = settings.invert_force;

    // The [Presets] section is rewritten from the list: a list never read would erase them.
    if (presets.empty()) LoadPresets();

    std::string out;
    out.reserve(16 * 1024);
    bool firstGroup = true;
    for (const IniGroup& group : TopSectionGroups()) {
        if (!firstGroup) out.append("\n");
        firstGroup = false;
        out.append(group.comment).append("\n");
        for (std::string_view key : group.keys)
            out.append(key).append("=").append(FormatTopKey(*this, key, live, invertForce)).append("\n");
    }

    out.append("\n[StaticLoads]\n");
    {
        std::lock_guard<std::mutex> tableLock(m_static_loads_mutex);
        for (const auto& [key, value] : m_static_loads) {
            if (!IsWritableStaticLoadKey(key)) continue;
            out.append(key).append("=").append(ini::FormatFloat(value)).append("\n");
        }
    }

    out.append("\n[Presets]\n");
    for (const Preset& p : presets) {
        if (p.is_builtin) continue;
        AppendPresetSection(out, p);
        out.append("\n");
    }
    AppendBindings(out, kCarPresetsHeader, car_presets);
    AppendBindings(out, kClassPresetsHeader, class_presets);
    wheelbase_answers.AppendSection(out);
    button_bindings.AppendSection(out);
    return out;
}

bool Config::Save(const EngineSettings& settings, const std::string& pathArg) {
    const std::string path = pathArg.empty() ? default_path : pathArg;
    // The disk write and its flush to disk happen on the main thread, so a save requested
    // while driving does not hold up the force loop.
    const std::string text = SerializeConfig(settings);
    std::string error;
    const bool firstSaveOfLoaded = m_loaded_text && AbsolutePath(path) == m_loaded_path;
    if (firstSaveOfLoaded) {
        const std::vector<std::string> dropped = DroppedLines(*m_loaded_text, text);
        if (!dropped.empty()) {
            // The file on disk now, which is what the save replaces.
            const std::optional<std::string> old = ReadWholeFile(path);
            const std::string backup = path + ".bak";
            if (old && !WriteFileAtomically(backup, *old, &error)) {
                // Without the copy the user's lines would be gone: keep the file as it is.
                Logger::Instance().LogFile("[Config] Failed to keep %s as %s (%s); not saving", path.c_str(),
                                           backup.c_str(), error.c_str());
                return false;
            }
            if (old) {
                Logger::Instance().LogFile(
                    "[Config] Saving drops %zu line(s) of %s that Rimtor does not keep (first: %s); "
                    "the previous file is kept as %s",
                    dropped.size(), path.c_str(), dropped.front().c_str(), backup.c_str());
            }
        }
    }
    if (!WriteFileAtomically(path, text, &error)) {
        Logger::Instance().LogFile("[Config] Failed to save to %s", path.c_str());
        Logger::Instance().LogFile("[Config] Save error: %s", error.c_str());
        return false;
    }
    if (firstSaveOfLoaded) m_loaded_text.reset();
    return true;
}

bool Config::GetStaticLoad(const std::string& key, double& value) const {
    std::lock_guard<std::mutex> lock(m_static_loads_mutex);
    auto it = m_static_loads.find(key);
    if (it == m_static_loads.end()) return false;
    value = it->second;
    return true;
}

void Config::SetStaticLoad(const std::string& key, double value) {
    std::lock_guard<std::mutex> lock(m_static_loads_mutex);
    m_static_loads[key] = value;
}

void Config::ClearStaticLoads() {
    std::lock_guard<std::mutex> lock(m_static_loads_mutex);
    m_static_loads.clear();
}

bool Config::IsVersionLessEqual(const std::string& a, const std::string& b) { return ::IsVersionLessEqual(a, b); }
