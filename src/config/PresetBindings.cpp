#include "config/PresetBindings.h"

#include "config/Config.h"
#include "logging/Logger.h"

#include <cstring>

std::string EscapeBindingName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 4);
    if (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '[' || name.front() == ';'))
        out.push_back('\\');
    for (char c : name) {
        if (c == '\\' || c == '=') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

namespace {

// Undoes the escapes up to the first '=' outside one (when `stopAtEquals`); `end` gets the
// position after that '=', or npos when there was none.
std::string Unescape(std::string_view text, bool stopAtEquals, size_t& end) {
    std::string out;
    end = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else if (c == '=' && stopAtEquals) {
            end = i + 1;
            return out;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<BindingLine> ParseBindingLine(std::string_view line) {
    size_t end = 0;
    BindingLine b;
    b.name = Unescape(line, true, end);
    if (end == std::string_view::npos) return std::nullopt;
    size_t unused = 0;
    b.preset = Unescape(line.substr(end), false, unused);
    if (b.name.empty() || b.preset.empty()) return std::nullopt;
    return b;
}

bool IsStorableBindingName(std::string_view name) {
    return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos;
}

bool PresetFollower::Poll(CarChangeChannel& channel, EngineSettings& settings) {
    const CarChange* change = channel.TakeNewest();
    return change && OnCarChange(*change, settings);
}

bool PresetFollower::OnCarChange(const CarChange& change, EngineSettings& settings) {
    if (change.sequence == m_lastSequence) return false;
    m_lastSequence = change.sequence;
    // The loop's buffers always end in a NUL; the lengths are bounded all the same.
    m_vehicle.assign(change.vehicle_name, strnlen(change.vehicle_name, sizeof change.vehicle_name));
    m_class.assign(change.class_name, strnlen(change.class_name, sizeof change.class_name));
    if (!m_vehicle.empty() && TryBinding(false, m_vehicle, settings)) return true;
    return !m_class.empty() && TryBinding(true, m_class, settings);
}

bool PresetFollower::TryBinding(bool isClass, const std::string& key, EngineSettings& settings) {
    const auto& bindings = isClass ? Config::class_presets : Config::car_presets;
    const auto it = bindings.find(key);
    if (it == bindings.end()) return false;
    const std::string& preset = it->second;
    const std::string what = isClass ? "class " + key : key;
    const int index = Config::FindBoundPreset(preset);
    if (index < 0) {
        if (m_reportedMissing.insert(std::string(isClass ? "class:" : "car:") + key + "=" + preset).second) {
            Logger::Instance().Log("[Config] Preset '%s' bound to %s no longer exists; binding ignored.",
                                   preset.c_str(), what.c_str());
        }
        return false;
    }
    Config::ApplyBoundPreset(index, what, settings);
    m_appliedPreset = index;
    ++m_appliedCount;
    return true;
}

PresetFollower& ThePresetFollower() {
    static PresetFollower follower;
    return follower;
}
