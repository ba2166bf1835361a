// The presets list of Config: built-ins, user presets kept in config.ini, preset files.
#include "config/Config.h"

#include "base/Version.h"
#include "config/AtomicFile.h"
#include "config/BuiltinPresets.h"
#include "config/IniLayout.h"
#include "config/IniSyntax.h"
#include "config/KeyRules.h"
#include "config/VersionCompare.h"
#include "logging/Logger.h"
#include "settings/EngineSettings.h"

namespace {

constexpr std::string_view kPresetHeader = "[Preset:";

// A name the file format can hold and give back: one line, no "]" (it would end the header),
// no padding (last_preset_name is trimmed when it is read back).
std::string StorableName(const std::string& name) {
    // SingleLine runs first, so blanks that stood before a dropped line break are trimmed too.
    // "Rain [wet]" becomes "Rain [wet)", and a name of blanks alone becomes empty, which the
    // callers refuse or skip.
    std::string out(ini::Trim(ini::SingleLine(name)));
    for (char& c : out)
        if (c == ']') c = ')';
    return out;
}

// "[Preset:name]" names the preset up to the first "]"; without a "]" it is no preset header.
std::optional<std::string> PresetHeaderName(std::string_view line) {
    if (!line.starts_with(kPresetHeader)) return std::nullopt;
    std::string_view rest = line.substr(kPresetHeader.size());
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Passing the read name through StorableName gives it the same form as a saved one, so
    // comparisons by name work.
    return StorableName(std::string(rest.substr(0, close)));
}

// The preset section being read, with what its lines told about its version.
struct PresetReader {
    Preset preset;
    std::string version;
    bool legacy_torque = false;
    float legacy_torque_ref = 100.0f;

    // Everything is reset, or a section without app_version or max_torque_ref would inherit those
    // of the section before it.
    void Start(const std::string& name) {
        preset = Preset(name, false);
        version.clear();
        legacy_torque = false;
        legacy_torque_ref = 100.0f;
    }
    // Ask only after the section's last line: app_version may stand below max_torque_ref, and
    // until it is read the version is empty.
    bool LegacyTorqueApplies() const { return legacy_torque && IsVersionLessEqual(version, "0.7.66"); }
};

}  // namespace

// Compares exactly, case included, and looks at built-in presets as well as the user's.
bool Config::PresetNameInList(const std::string& name) const {
    for (const Preset& p : presets)
        if (p.name == name) return true;
    return false;
}

// Reads one line into the preset. The version and torque fields belong to the caller's
// PresetReader and carry over from line to line, while needs_save is only ever raised, so one
// migrated line is enough to have the file rewritten. Unknown keys are passed over silently.
void Config::ParsePresetLine(const std::string& line, Preset& preset, std::string& version, bool& needs_save,
                             bool& legacy_torque, float& legacy_torque_ref) {
    std::optional<ini::KeyValue> kv = ini::SplitKeyValue(line);
    if (!kv) return;
    if (kv->key == "app_version") {
        version = std::string(kv->value);
        return;
    }
    // ReadSettingKey works on a state of its own, filled from the caller's values and copied back
    // after success. Without the copy in, a later line would wipe the torque reference an earlier
    // one had set.
    SectionReadState state;
    state.version = version;
    state.legacy_torque = legacy_torque;
    state.legacy_torque_ref = legacy_torque_ref;
    KeyResult r = ReadSettingKey(IniSection::Preset, kv->key, kv->value, preset, state);
    if (r == KeyResult::ParseError) {
        Logger::Instance().Log("[Config] ParsePresetLine Error.");
        return;
    }
    if (state.save_requested) needs_save = true;
    legacy_torque = state.legacy_torque;
    legacy_torque_ref = state.legacy_torque_ref;
}

// Rebuilds the whole list: the built-in presets first, then one user preset per named section in
// file order. If the file cannot be opened, the built-ins remain alone.
void Config::LoadPresets() {
    presets = BuiltinPresets();
    ForgetPresetSectionCorrections();
    Logger& log = Logger::Instance();

    bool inside = false;
    bool needsSave = false;
    PresetReader reader;

    // Migrations of a preset that was kept in config.ini by an earlier version.
    auto finish = [&]() {
        Preset& p = reader.preset;
        p.is_builtin = false;
        if (reader.LegacyTorqueApplies()) {
            // With a reference of 100, a gain of 0.8 becomes 0.8 * 15 / 100 = 0.12. The reference
            // was above 40 when it was stored, so the division is never by zero.
            p.gain *= 15.0f / reader.legacy_torque_ref;
            log.LogFile("[Config] Migrated legacy 100Nm hack for preset '%s'. Scaling gain.", p.name.c_str());
            needsSave = true;
        }
        // A section without a version counts as old. Stamping kAppVersion replaces the version
        // that led to the reset, and the requested save carries it into the file.
        if (reader.version.empty() || IsVersionLessEqual(reader.version, "0.7.146")) {
            p.sop_smoothing_factor = 0.0f;
            p.app_version = kAppVersion;
            needsSave = true;
            if (!reader.version.empty()) {
                log.LogFile("[Config] Reset SoP Smoothing for migrated preset '%s' (v%s)", p.name.c_str(),
                            reader.version.c_str());
            } else {
                log.LogFile("[Config] Migrated legacy preset '%s' to version %s", p.name.c_str(), kAppVersion);
            }
        } else {
            p.app_version = reader.version;
        }
        // Validation comes after the migrations, so it sees the scaled gain and not the one read
        // from the file.
        ValidateReadPreset(p, "preset '" + p.name + "'", true);
        presets.push_back(p);
    };

    bool opened = ini::ForEachLine(default_path, [&](std::string_view line) {
        if (line.front() == '[') {
            // Any header ends the section before it, so a preset is complete only when the next
            // header or the end of the file is reached. A preset whose name came out empty is
            // dropped.
            if (inside && !reader.preset.name.empty()) finish();
            // Stays false for headers such as [CarPresets], so the lines below them are not read
            // as settings.
            inside = false;
            if (std::optional<std::string> name = PresetHeaderName(line)) {
                reader.Start(*name);
                inside = true;
            }
            return;
        }
        if (!inside) return;
        ParsePresetLine(std::string(line), reader.preset, reader.version, needsSave, reader.legacy_torque,
                        reader.legacy_torque_ref);
    });
    if (!opened) return;
    // The last section has no header after it to finish it.
    if (inside && !reader.preset.name.empty()) finish();
    // There are no engine settings here to hand to Save, so the rewrite is only requested.
    if (needsSave) RequestSave();
}

void Config::ApplyPreset(int index, EngineSettings& settings) {
    if (!ValidPresetIndex(index)) return;
    const Preset& p = presets[static_cast<size_t>(index)];
    p.Apply(settings);
    // Set before Save, so the saved state names the preset just applied.
    last_preset_name = p.name;
    Logger::Instance().LogFile("[Config] Applied preset: %s", p.name.c_str());
    Save(settings);
}

// Overwrites the user preset of that name or adds a new one, then saves. The lookup uses the
// storable form, so "Wet]" and "Wet)" are the same preset.
void Config::SaveUserPreset(const std::string& requestedName, EngineSettings& settings) {
    const std::string name = StorableName(requestedName);
    if (name.empty()) {
        // "[Preset:]" is dropped when the file is read back: such a preset would not survive.
        Logger::Instance().LogFile("[Config] Preset name is empty; preset not saved.");
        return;
    }
    Preset* target = nullptr;
    for (Preset& p : presets) {
        // A built-in is never overwritten: saving under its name adds a user preset beside it,
        // which FindBoundPreset then prefers.
        if (p.name == name && !p.is_builtin) {
            target = &p;
            break;
        }
    }
    if (!target) {
        presets.emplace_back(name, false);
        // Taken after emplace_back, which may move the list to new memory.
        target = &presets.back();
    }
    target->UpdateFromEngine(settings);
    last_preset_name = name;
    Save(settings);
}

void Config::DuplicatePreset(int index, EngineSettings& settings) {
    if (!ValidPresetIndex(index)) return;
    // A copy and not a reference, since push_back below may move the list.
    Preset copy = presets[static_cast<size_t>(index)];
    const std::string base = copy.name + " (Copy)";
    copy.name = base;
    copy.is_builtin = false;
    copy.app_version = kAppVersion;
    // Copies of "Wet" are named "Wet (Copy)", then "Wet (Copy) 1", "Wet (Copy) 2" and so on, until
    // a name is free among built-ins and user presets.
    for (int counter = 1; PresetNameInList(copy.name); ++counter) copy.name = base + " " + std::to_string(counter);
    presets.push_back(copy);
    last_preset_name = copy.name;
    Logger::Instance().LogFile("[Config] Duplicated preset to: %s", copy.name.c_str());
    Save(settings);
}

void Config::DeletePreset(int index, EngineSettings& settings) {
    if (!ValidPresetIndex(index)) return;
    if (presets[static_cast<size_t>(index)].is_builtin) return;
    // Copied because the erase destroys the preset, while the name is still needed for the log,
    // last_preset_name and the bindings.
    const std::string name = presets[static_cast<size_t>(index)].name;
    // Every later preset moves down by one index.
    presets.erase(presets.begin() + index);
    Logger::Instance().LogFile("[Config] Deleted preset: %s", name.c_str());
    if (last_preset_name == name) last_preset_name = "Default";
    // A binding follows its preset; while another preset keeps the name (a built-in of the same
    // name), the binding names that one now.
    if (FindBoundPreset(name) < 0) {
        for (auto* bindings : {&car_presets, &class_presets}) {
            std::erase_if(*bindings, [&](const auto& b) {
                if (b.second != name) return false;
                Logger::Instance().LogFile("[Config] Removed the binding of %s to the deleted preset '%s'",
                                           b.first.c_str(), name.c_str());
                return true;
            });
        }
    }
    Save(settings);
}

// Binds by name and replaces an earlier binding of the same car. The preset is not looked up here;
// TryBinding does that when the car appears. Empty names are refused because ParseBindingLine
// would not read such a line back.
void Config::BindCarPreset(const std::string& vehicle, const std::string& preset, EngineSettings& settings) {
    if (vehicle.empty() || preset.empty()) return;
    car_presets[vehicle] = preset;
    Logger::Instance().LogFile("[Config] Preset '%s' bound to %s", preset.c_str(), vehicle.c_str());
    Save(settings);
}

void Config::BindClassPreset(const std::string& className, const std::string& preset, EngineSettings& settings) {
    if (className.empty() || preset.empty()) return;
    class_presets[className] = preset;
    Logger::Instance().LogFile("[Config] Preset '%s' bound to class %s", preset.c_str(), className.c_str());
    Save(settings);
}

void Config::UnbindCarPreset(const std::string& vehicle, EngineSettings& settings) {
    // Nothing is logged or saved when the car had no binding.
    if (car_presets.erase(vehicle) == 0) return;
    Logger::Instance().LogFile("[Config] Removed the preset binding of %s", vehicle.c_str());
    Save(settings);
}

void Config::UnbindClassPreset(const std::string& className, EngineSettings& settings) {
    if (class_presets.erase(className) == 0) return;
    Logger::Instance().LogFile("[Config] Removed the preset binding of class %s", className.c_str());
    Save(settings);
}

// A user preset wins over a built-in of the same name wherever each stands in the list; among
// equals the first one counts. The result is -1 when no preset has the name.
int Config::FindBoundPreset(const std::string& name) const {
    int first = -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].name != name) continue;
        if (!presets[i].is_builtin) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

// Does the same as ApplyPreset but logs which car or class caused it. The follower updates its own
// count and index after this returns.
void Config::ApplyBoundPreset(int index, const std::string& what, EngineSettings& settings) {
    if (!ValidPresetIndex(index)) return;
    const Preset& p = presets[static_cast<size_t>(index)];
    p.Apply(settings);
    last_preset_name = p.name;
    Logger::Instance().Log("[Config] Applied preset '%s' for %s", p.name.c_str(), what.c_str());
    Save(settings);
}

// Reads one preset from a file, migrates it, gives it a free name and adds it to the list. It
// returns false, with the list untouched, when the file cannot be opened, holds no preset header
// or its last preset has an empty name.
bool Config::ImportPreset(const std::string& path, EngineSettings& settings) {
    bool started = false;
    bool needsSave = false;  // import saves in any case
    PresetReader reader;
    bool opened = ini::ForEachLine(path, [&](std::string_view line) {
        if (line.front() == '[') {
            // Each preset header starts afresh, so the last section of the file is the one kept.
            if (std::optional<std::string> name = PresetHeaderName(line)) {
                reader.Start(*name);
                started = true;
            }
            return;
        }
        // Lines above the first preset header are ignored. A header of another kind does not end
        // the preset, so key lines below it still go to that preset.
        if (!started) return;
        ParsePresetLine(std::string(line), reader.preset, reader.version, needsSave, reader.legacy_torque,
                        reader.legacy_torque_ref);
    });
    if (!opened || !started || reader.preset.name.empty()) return false;

    Logger& log = Logger::Instance();
    Preset& p = reader.preset;
    p.is_builtin = false;
    if (reader.LegacyTorqueApplies()) {
        p.gain *= 15.0f / reader.legacy_torque_ref;
        log.LogFile("[Config] Migrated legacy 100Nm hack for imported preset '%s'. Scaling gain.", p.name.c_str());
    }
    p.app_version = reader.version.empty() ? std::string(kAppVersion) : reader.version;
    // A preset from "0.7.146" or earlier, or without a version, loses its smoothing and gets the
    // current version; a later one keeps both.
    if (reader.version.empty() || IsVersionLessEqual(reader.version, "0.7.146")) {
        p.sop_smoothing_factor = 0.0f;
        p.app_version = kAppVersion;
        log.LogFile("[Config] Reset SoP Smoothing for imported legacy preset '%s'", p.name.c_str());
    }

    const std::string imported = p.name;
    // An import never replaces a preset: a second "Wet" becomes "Wet (1)", a third "Wet (2)".
    for (int counter = 1; PresetNameInList(p.name); ++counter) p.name = imported + " (" + std::to_string(counter) + ")";

    // Follows the renaming so that its label carries the final name.
    ValidateReadPreset(p, "imported preset '" + p.name + "' (" + path + ")", false);
    presets.push_back(p);
    Save(settings);
    log.LogFile("[Config] Imported preset '%s' from %s", p.name.c_str(), path.c_str());
    return true;
}

// The file is a single preset section, the form ImportPreset reads. A failed write is only logged;
// the caller gets no result.
void Config::ExportPreset(int index, const std::string& path) const {
    if (!ValidPresetIndex(index)) return;
    const Preset& p = presets[static_cast<size_t>(index)];
    std::string out;
    AppendPresetSection(out, p);
    if (!WriteFileAtomically(path, out)) {
        Logger::Instance().LogFile("[Config] Failed to export preset to %s", path.c_str());
        return;
    }
    Logger::Instance().LogFile("[Config] Exported preset '%s' to %s", p.name.c_str(), path.c_str());
}

bool Config::IsPresetModified(int index, const EngineSettings& settings) const {
    if (!ValidPresetIndex(index)) return false;
    // The live settings are put into a preset of their own so that both sides are compared in the
    // same form. An invalid index counts as unmodified.
    Preset live;
    live.UpdateFromEngine(settings);
    return !live.Equals(presets[static_cast<size_t>(index)]);
}
