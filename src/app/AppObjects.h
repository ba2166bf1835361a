#pragma once
// The objects that live as long as the process, made once by the program's start-up and handed
// to whoever uses them: the configuration, the window's settings record, the engine, the preset
// follower, the file places, the wheel output, the game connection and the channels between the
// threads. Only src/app makes one; every
// other part gets the pieces it uses as parameters.
#include "base/CarChange.h"
#include "base/LogRequest.h"
#include "base/LoopRates.h"
#include "base/WheelTestRequest.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/ButtonHotkeys.h"
#include "core/FilePlaces.h"
#include "core/PublishedSettings.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "game/RestApiProvider.h"
#include "game/RestManufacturerSource.h"
#include "io/DirectInputFFB.h"
#include "io/TickClock.h"
#include "logging/TelemetryLogger.h"
#include "settings/EngineSettings.h"

#include <memory>
#include <utility>

// The engine's services as the program binds them.
EngineServices ProgramEngineServices(Config& config, const LiveLoopRates& rates, TelemetryLogger& telemetry,
                                     RestApiProvider& rest, ManufacturerSource& manufacturer);

struct AppObjects {
    explicit AppObjects(GameObjectNames gameNames)
        : wheels(DirectInputFFB::ForThisPlatform(tickClock)), game(std::move(gameNames)) {}

    FilePlaces places;
    SteadyTickClock tickClock;  // the wheel output's throttles
    std::unique_ptr<DirectInputFFB> wheels;
    GameConnector game;
    Config config;
    // The window's and the configuration's record (the main thread's); the force loop gets copies.
    EngineSettings settings;
    // The rates the force loop publishes for the window and the engine's snapshots.
    LiveLoopRates rates;
    // The telemetry log the force loop writes and the window and the buttons switch and mark.
    TelemetryLogger telemetry;
    // The game's REST interface (steering lock, a new car's manufacturer).
    RestApiProvider rest;
    RestManufacturerSource manufacturer{rest};
    // The force loop's, built with the program's services: the debug log, the telemetry log, the
    // game's REST interface (steering lock, a new car's manufacturer), the configuration's
    // static-load table and save request, and the loop's rates.
    FFBEngine engine{ProgramEngineServices(config, rates, telemetry, rest, manufacturer)};
    PresetFollower follower{config};
    SettingsChannel settingsChannel;
    LogRequestChannel logRequests;
    CarChangeChannel carChanges;
    // The wheel test's requests and answers between its askers (the window's button, the
    // command line) and the force loop.
    WheelTestLink wheelTest;
    // The wheel buttons' actions and what the window shows about them (main thread).
    ButtonHotkeys buttonHotkeys{config};
};
