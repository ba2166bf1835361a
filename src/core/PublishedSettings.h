#pragma once
// What the force loop takes from the window at the start of a physics tick: the engine's settings
// and the telemetry log's switch and folder.
#include "base/SettingsMailbox.h"
#include "ffb/EngineSettings.h"

#include <cstdio>
#include <string>

struct PublishedSettings {
    EngineSettings engine;
    bool auto_start_logging = false;
    char log_path[260] = {};  // longer paths are cut

    static PublishedSettings From(const EngineSettings& engine, bool autoStartLogging, const std::string& logPath) {
        PublishedSettings p;
        p.engine = engine;
        p.auto_start_logging = autoStartLogging;
        std::snprintf(p.log_path, sizeof(p.log_path), "%s", logPath.c_str());
        return p;
    }
};

using SettingsChannel = SettingsMailbox<PublishedSettings>;
