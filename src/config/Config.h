#pragma once
// config.ini: the live settings, the installation's own settings, the static axle loads learned
// per vehicle, and the presets list with its operations. One configuration per process, so
// everything here is static.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ffb/Preset.h"

struct EngineSettings;

// A setting read from a file that did not keep the value the file gave it.
struct LoadCorrection {
    std::string key;
    std::string fileValue;  // as written in the file (as read, for a preset)
    std::string newValue;   // what the setting holds now
    bool unreadable = false;  // the file's value was not a number: the previous value stayed
    // Where it was read: config.ini's top section (empty), or a preset read from config.ini or
    // imported ("preset 'My GT3'", "imported preset 'X' (x.ini)").
    std::string where;
    bool fromPresetSection = false;  // a preset section of config.ini: read again by LoadPresets
};

// Guards the static-load table.
extern std::mutex g_static_loads_mutex;

class Config {
public:
    // The file Load and Save use when given no path: "config.ini" in the working directory
    // unless start-up chose another place (core/FilePlaces.h).
    static std::string default_path;

    // Application-level settings (top section only; presets never carry them).
    static bool always_on_top;
    static std::string last_device_guid;
    static std::string last_preset_name;
    static int win_pos_x;
    static int win_pos_y;
    static int win_w_small;
    static int win_h_small;
    static int win_w_large;
    static int win_h_large;
    static bool show_graphs;
    // The window's text and spacing size (1 = ImGui's own); kUiScaleUnset until one is chosen,
    // and the window then takes the desktop's.
    static float ui_scale;
    static constexpr float kUiScaleUnset = 0.0f;
    static constexpr float kMinUiScale = 0.5f;
    static constexpr float kMaxUiScale = 3.0f;
    static bool auto_start_logging;
    static std::string log_path;

    // Built-ins first, then the user presets of config.ini, then those added during the run.
    static std::vector<Preset> presets;

    // Reads the top section and [StaticLoads] into the settings and the fields above. An empty
    // path means default_path.
    static void Load(EngineSettings& settings, const std::string& path = "");
    // What the last Load changed or could not read, in file order (empty when all was taken),
    // then what the presets read since (LoadPresets, ImportPreset) had corrected.
    static const std::vector<LoadCorrection>& LoadCorrections();
    // Counts changes to that list, so a notice closed earlier can show a new correction.
    static unsigned LoadCorrectionsVersion();
    // "understeer=-5 -> 0", "gain=abc (not a number; kept 1)", "preset 'X': gain=50 -> 2".
    static std::string DescribeCorrection(const LoadCorrection& c);
    // Rewrites the whole file (through a temporary file, so a failed write keeps the old one).
    // The first save after Load that would lose lines of the loaded file (comments, keys
    // Rimtor does not know) first keeps that file as <path>.bak. Returns whether the file was
    // written.
    static bool Save(const EngineSettings& settings, const std::string& path = "");
    // The text Save writes.
    static std::string SerializeConfig(const EngineSettings& settings);

    static bool GetStaticLoad(const std::string& key, double& value);
    static void SetStaticLoad(const std::string& key, double value);
    // Forgets every learned load (they are relearned on the next stint).
    static void ClearStaticLoads();

    static bool IsVersionLessEqual(const std::string& a, const std::string& b);

    // ---- Presets ----
    // Rebuilds the list: built-ins, then the user presets of config.ini. Call it once right
    // after Load at start-up, so that no save writes a list that was never read.
    static void LoadPresets();
    static void ApplyPreset(int index, EngineSettings& settings);
    static void SaveUserPreset(const std::string& name, EngineSettings& settings);
    static void DuplicatePreset(int index, EngineSettings& settings);
    static void DeletePreset(int index, EngineSettings& settings);
    static bool ImportPreset(const std::string& path, EngineSettings& settings);
    static void ExportPreset(int index, const std::string& path);
    static bool IsPresetModified(int index, const EngineSettings& settings);
    // Presets that follow the car, by preset name: vehicle name (as the game gives it) and class
    // display name. Kept in [CarPresets] and [ClassPresets] (line rule: config/PresetBindingLine.h).
    static std::map<std::string, std::string> car_presets;
    static std::map<std::string, std::string> class_presets;
    // Bind (or re-bind) and remove; each saves.
    static void BindCarPreset(const std::string& vehicle, const std::string& preset, EngineSettings& settings);
    static void BindClassPreset(const std::string& className, const std::string& preset, EngineSettings& settings);
    static void UnbindCarPreset(const std::string& vehicle, EngineSettings& settings);
    static void UnbindClassPreset(const std::string& className, EngineSettings& settings);
    // The preset a binding's name stands for: the user preset of that name (it may share its name
    // with a built-in), else the first of that name; -1 when there is none.
    static int FindBoundPreset(const std::string& name);
    // Applies a preset chosen by a binding, as ApplyPreset does, logging
    // "[Config] Applied preset '<preset>' for <what>".
    static void ApplyBoundPreset(int index, const std::string& what, EngineSettings& settings);
    // Reads one key=value line of a preset section into the preset.
    static void ParsePresetLine(const std::string& line, Preset& preset, std::string& version,
                                bool& needs_save, bool& legacy_torque, float& legacy_torque_ref);

private:
    // Validates a preset read from a file and lists each value that changed.
    static void ValidateReadPreset(Preset& p, const std::string& where, bool fromPresetSection);
    // LoadPresets reads config.ini's presets afresh: what an earlier reading said is replaced.
    static void ForgetPresetSectionCorrections();

    static std::map<std::string, double> s_static_loads;
    // The file as Load read it, until the first save to the same path has checked it for lines
    // that save would lose. Main thread only, like Load and Save.
    static std::string s_loaded_path;
    static std::optional<std::string> s_loaded_text;
};
