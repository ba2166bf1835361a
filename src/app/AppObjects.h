#pragma once
// The objects that live as long as the process, made once by the program's start-up and handed
// to whoever uses them: the configuration, the window's settings record, the engine, the preset
// follower, the file places, the wheel output, the game connection and the channels between the
// threads. Only src/app makes one; every
// other part gets the pieces it uses as parameters.
#include "base/CarChange.h"
#include "base/LogRequest.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/FilePlaces.h"
#include "core/PublishedSettings.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "io/DirectInputFFB.h"
#include "io/TickClock.h"
#include "settings/EngineSettings.h"

#include <memory>
#include <utility>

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
    FFBEngine engine;  // the force loop's
    PresetFollower follower{config};
    SettingsChannel settingsChannel;
    LogRequestChannel logRequests;
    CarChangeChannel carChanges;
};

// Binds what the engine does not reach by itself: the configuration's static-load table and save
// request, and the REST interface as the source of a new car's manufacturer.
void BindEngineServices(FFBEngine& engine, Config& config);
