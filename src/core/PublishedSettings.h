#pragma once
// What the force loop takes from the window at the start of a physics tick: the engine's settings
// and the telemetry log's folder (its switch travels as a request of its own, base/LogRequest.h).
#include "base/SettingsMailbox.h"
#include "settings/EngineSettings.h"

#include <cstdio>
#include <string>

struct PublishedSettings {
    EngineSettings engine;
    char log_path[260] = {};  // longer paths are cut

    static PublishedSettings From(const EngineSettings& engine, const std::string& logPath) {
        PublishedSettings p;
        p.engine = engine;
        std::snprintf(p.log_path, sizeof(p.log_path), "%s", logPath.c_str());
        return p;
    }
};

using SettingsChannel = SettingsMailbox<PublishedSettings>;
