#pragma once
// Presets that follow the car: the main thread's side of a car change (apply the car's preset,
// else its class's). The config.ini lines of the bindings: PresetBindingLine.h.
#include "base/CarChange.h"

#include <cstdint>
#include <set>
#include <string>

class Config;
struct EngineSettings;

// Main thread only, like the configuration it applies presets of.
class PresetFollower {
public:
    explicit PresetFollower(Config& config) : m_config(config) {}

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

    Config& m_config;

    uint32_t m_lastSequence = 0;
    std::string m_vehicle;
    std::string m_class;
    uint32_t m_appliedCount = 0;
    int m_appliedPreset = -1;
    std::set<std::string> m_reportedMissing;
};
