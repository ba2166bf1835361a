/*
 * Applies the preset bound to a car, or else to its class, when a new car change arrives. Poll
 * hands the newest change to OnCarChange, which remembers both names and lets TryBinding look them
 * up in the configuration's binding maps.
 */
#include "config/PresetBindings.h"

#include "config/Config.h"
#include "logging/Logger.h"

#include <cstring>

bool PresetFollower::Poll(CarChangeChannel& channel, EngineSettings& settings) {
    const CarChange* change = channel.TakeNewest();
    return change && OnCarChange(*change, settings);
}

bool PresetFollower::OnCarChange(const CarChange& change, EngineSettings& settings) {
    // A change is handled once, however often it is offered. The counter starts at 0, so a change
    // numbered 0 counts as already seen.
    if (change.sequence == m_lastSequence) return false;
    m_lastSequence = change.sequence;
    // The loop's buffers always end in a NUL; the lengths are bounded all the same.
    m_vehicle.assign(change.vehicle_name, strnlen(change.vehicle_name, sizeof change.vehicle_name));
    m_class.assign(change.class_name, strnlen(change.class_name, sizeof change.class_name));
    // A car binding whose preset is gone also returns false here, so the class still gets its
    // turn.
    if (!m_vehicle.empty() && TryBinding(false, m_vehicle, settings)) return true;
    return !m_class.empty() && TryBinding(true, m_class, settings);
}

bool PresetFollower::TryBinding(bool isClass, const std::string& key, EngineSettings& settings) {
    const auto& bindings = isClass ? m_config.class_presets : m_config.car_presets;
    const auto it = bindings.find(key);
    if (it == bindings.end()) return false;
    const std::string& preset = it->second;
    const std::string what = isClass ? "class " + key : key;
    const int index = m_config.FindBoundPreset(preset);
    if (index < 0) {
        // The entry includes the preset name, so binding the same car to another absent preset is
        // logged afresh.
        if (m_reportedMissing.insert(std::string(isClass ? "class:" : "car:") + key + "=" + preset).second) {
            Logger::Instance().Log("[Config] Preset '%s' bound to %s no longer exists; binding ignored.",
                                   preset.c_str(), what.c_str());
        }
        return false;
    }
    m_config.ApplyBoundPreset(index, what, settings);
    m_appliedPreset = index;
    ++m_appliedCount;
    return true;
}
