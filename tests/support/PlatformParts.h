#pragma once
// The program's own wheel output (this platform's wheels and the virtual one) and game
// connection, made as its start-up makes them, for tests and benchmarks that draw the window or
// run the loop against the real parts.
#include "game/GameConnector.h"
#include "io/DirectInputFFB.h"
#include "io/TickClock.h"

#include <memory>

struct PlatformParts {
    SteadyTickClock tickClock;
    std::unique_ptr<DirectInputFFB> wheels = DirectInputFFB::ForThisPlatform(tickClock);
    GameConnector game;  // the real game's names
};
