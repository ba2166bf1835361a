#pragma once
// Everything the window is handed, made as the program makes it, for the tests that open the real
// window on either platform.
#include "PlatformParts.h"
#include "base/WheelTestRequest.h"
#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "gui/GuiFrame.h"
#include "logging/TelemetryLogger.h"
#include "settings/EngineSettings.h"

#include <memory>

struct WindowPartsRig {
    Config config;
    EngineSettings settings;
    std::unique_ptr<FFBEngine> engine = std::make_unique<FFBEngine>();
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
    FilePlaces places;
    PlatformParts platform_parts;
    const WindowParts parts{
        config,    settings, *engine,  follower, places, platform_parts.game, *platform_parts.wheels,
        telemetry, buttons,  wheelTest};
};
