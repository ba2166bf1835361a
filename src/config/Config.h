#pragma once
// config.ini: the live settings, the installation's own settings, the static axle loads learned
// per vehicle, and the presets list with its operations. The program makes one (src/app) and
// hands it to whoever reads or changes the file's contents; tests make their own.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/ButtonBindings.h"
#include "config/WheelbaseAnswers.h"
#include "ffb/Preset.h"

struct EngineSettings;
struct FfbSettings;
struct ReadSetting;

// A setting read from a file that did not keep the value the file gave it.
struct LoadCorrection {
    std::string key;
    std::string fileValue;    // as written in the file (as read, for a preset)
    std::string newValue;     // what the setting holds now
    bool unreadable = false;  // the file's value was not a number: the previous value stayed
    // Where it was read: config.ini's top section (empty), or a preset read from config.ini or
    // imported ("preset 'My GT3'", "imported preset 'X' (x.ini)").
    std::string where;
    bool fromPresetSection = false;  // a preset section of config.ini: read again by LoadPresets
};

class Config {
public:
    // The file Load and Save use when given no path: "config.ini" in the working directory
    // unless start-up chose another place (core/FilePlaces.h).
    std::string default_path = "config.ini";

    // Application-level settings (top section only; presets never carry them).
    bool always_on_top = true;
    std::string last_device_guid;
    std::string last_preset_name = "Default";
    int win_pos_x = 100;
    int win_pos_y = 100;
    // Outer sizes at UI scale 1 that fit a 1366 x 768 screen with its task bar.
    int win_w_small = 560;
    int win_h_small = 700;
    int win_w_large = 1340;
    int win_h_large = 700;
    bool show_graphs = false;
    // The window's text and spacing size (1 = ImGui's own); kUiScaleUnset until one is chosen,
    // and the window then takes the desktop's.
    float ui_scale = kUiScaleUnset;
    static constexpr float kUiScaleUnset = 0.0f;
    static constexpr float kMinUiScale = 0.5f;
    static constexpr float kMaxUiScale = 3.0f;
    bool auto_start_logging = false;
    std::string log_path = "logs/";

    // Built-ins first, then the user presets of config.ini, then those added during the run.
    std::vector<Preset> presets;

    // Reads the top section and [StaticLoads] into the settings and the fields above. An empty
    // path means default_path.
    void Load(EngineSettings& settings, const std::string& path = "");
    // What the last Load changed or could not read, in file order (empty when all was taken),
    // then what the presets read since (LoadPresets, ImportPreset) had corrected.
    const std::vector<LoadCorrection>& LoadCorrections() const;
    // Counts changes to that list, so a notice closed earlier can show a new correction.
    unsigned LoadCorrectionsVersion() const;
    // "understeer=-5 -> 0", "gain=abc (not a number; kept 1)", "preset 'X': gain=50 -> 2".
    static std::string DescribeCorrection(const LoadCorrection& c);
    // Rewrites the whole file (through a temporary file, so a failed write keeps the old one).
    // The first save after Load that would lose lines of the loaded file (comments, keys
    // Rimtor does not know) first keeps that file as <path>.bak. Returns whether the file was
    // written.
    bool Save(const EngineSettings& settings, const std::string& path = "");
    // The text Save writes.
    std::string SerializeConfig(const EngineSettings& settings);
    // Whether an index names a preset of the list.
    bool ValidPresetIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < presets.size(); }
    bool PresetNameInList(const std::string& name) const;

    // The static-load table and the save request are the two things the force loop reaches (as
    // the engine's services, src/app): both are safe from any thread.
    bool GetStaticLoad(const std::string& key, double& value) const;
    void SetStaticLoad(const std::string& key, double value);
    // Forgets every learned load (they are relearned on the next stint).
    void ClearStaticLoads();

    // Asks for config.ini to be written by the main thread's next turn (a file that needs
    // rewriting, a latched static load); TakeSaveRequest answers and clears it.
    void RequestSave() { m_save_requested.store(true); }
    bool SaveRequested() const { return m_save_requested.load(); }
    bool TakeSaveRequest() { return m_save_requested.exchange(false); }

    static bool IsVersionLessEqual(const std::string& a, const std::string& b);

    // ---- Presets ----
    // Rebuilds the list: built-ins, then the user presets of config.ini. Call it once right
    // after Load at start-up, so that no save writes a list that was never read.
    void LoadPresets();
    void ApplyPreset(int index, EngineSettings& settings);
    void SaveUserPreset(const std::string& name, EngineSettings& settings);
    void DuplicatePreset(int index, EngineSettings& settings);
    void DeletePreset(int index, EngineSettings& settings);
    bool ImportPreset(const std::string& path, EngineSettings& settings);
    void ExportPreset(int index, const std::string& path) const;
    bool IsPresetModified(int index, const EngineSettings& settings) const;
    // Presets that follow the car, by preset name: vehicle name (as the game gives it) and class
    // display name. Kept in [CarPresets] and [ClassPresets] (line rule: config/PresetBindingLine.h).
    std::map<std::string, std::string> car_presets;
    std::map<std::string, std::string> class_presets;
    // What the user answered to the offer of a recognised wheelbase's torque, per wheel; kept in
    // [WheelbaseAnswers].
    WheelbaseAnswers wheelbase_answers;
    // The wheel buttons bound to actions (main thread); kept in [ButtonBindings].
    ButtonBindings button_bindings;
    // Bind (or re-bind) and remove; each saves.
    void BindCarPreset(const std::string& vehicle, const std::string& preset, EngineSettings& settings);
    void BindClassPreset(const std::string& className, const std::string& preset, EngineSettings& settings);
    void UnbindCarPreset(const std::string& vehicle, EngineSettings& settings);
    void UnbindClassPreset(const std::string& className, EngineSettings& settings);
    // The preset a binding's name stands for: the user preset of that name (it may share its name
    // with a built-in), else the first of that name; -1 when there is none.
    int FindBoundPreset(const std::string& name) const;
    // Applies a preset chosen by a binding, as ApplyPreset does, logging
    // "[Config] Applied preset '<preset>' for <what>".
    void ApplyBoundPreset(int index, const std::string& what, EngineSettings& settings);
    // Reads one key=value line of a preset section into the preset.
    static void ParsePresetLine(const std::string& line, Preset& preset, std::string& version, bool& needs_save,
                                bool& legacy_torque, float& legacy_torque_ref);

private:
    // Validates a preset read from a file and lists each value that changed.
    void ValidateReadPreset(Preset& p, const std::string& where, bool fromPresetSection);
    // LoadPresets reads config.ini's presets afresh: what an earlier reading said is replaced.
    void ForgetPresetSectionCorrections();

    // Load's and the preset reading's corrections (LoadCorrections).
    std::vector<LoadCorrection> m_load_corrections;
    unsigned m_load_corrections_version = 0;
    // After Load's reading: the corrections of the top section, and the UI scale's limit.
    void ListSettingCorrections(const std::vector<ReadSetting>& read, const FfbSettings& settings);
    void CheckUiScale(const std::optional<std::string>& fileText, bool unreadable);

    mutable std::mutex m_static_loads_mutex;  // the force loop stores a learned load while driving
    std::map<std::string, double> m_static_loads;
    std::atomic<bool> m_save_requested{false};
    // The file as Load read it, until the first save to the same path has checked it for lines
    // that save would lose. Main thread only, like Load and Save.
    std::string m_loaded_path;
    std::optional<std::string> m_loaded_text;
};
