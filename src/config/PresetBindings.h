#pragma once
// Presets that follow the car: the line format of [CarPresets] and [ClassPresets], and the main
// thread's side of a car change (apply the car's preset, else its class's).
//
// Line rule: <name>=<preset name>. The first '=' not behind a '\' ends the name; behind a '\'
// every character stands for itself. Both sides are written with '\' as "\\" and '=' as "\=",
// and a leading space, tab, '[' or ';' gets a '\' in front (the line reader would trim it, or take
// the line for a header or a comment). So "GT3 #7 =Pro=Am" is stored as "GT3 #7 \=Pro\=Am". The
// preset side ends the line, whose end is trimmed; preset names carry no padding, so none is lost.
#include "core/CarChange.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct EngineSettings;

std::string EscapeBindingName(std::string_view name);

struct BindingLine {
    std::string name;
    std::string preset;
};
// Absent when the line has no '=' outside an escape or either side is empty.
std::optional<BindingLine> ParseBindingLine(std::string_view line);

// A name the file can give back: not empty, one line.
bool IsStorableBindingName(std::string_view name);

// Main thread only.
class PresetFollower {
public:
    // Once per main-loop iteration: takes the newest car change, if there is one. Returns whether
    // a preset was applied.
    bool Poll(CarChangeChannel& channel, EngineSettings& settings);
    // The car's binding first, then the class's; a binding naming no preset is reported once
    // and skipped. Nothing bound: nothing changes.
    bool OnCarChange(const CarChange& change, EngineSettings& settings);

    bool HasCar() const { return !m_vehicle.empty(); }
    const std::string& VehicleName() const { return m_vehicle; }
    const std::string& ClassName() const { return m_class; }

    // Counts automatic applies; the preset panel selects AppliedPreset() when the count moves, so
    // the applied preset shows unmodified.
    uint32_t AppliedCount() const { return m_appliedCount; }
    int AppliedPreset() const { return m_appliedPreset; }

private:
    bool TryBinding(bool isClass, const std::string& key, EngineSettings& settings);

    uint32_t m_lastSequence = 0;
    std::string m_vehicle;
    std::string m_class;
    uint32_t m_appliedCount = 0;
    int m_appliedPreset = -1;
    std::set<std::string> m_reportedMissing;
};

// The program's one follower (the main loop feeds it, the preset panel reads it).
PresetFollower& ThePresetFollower();
