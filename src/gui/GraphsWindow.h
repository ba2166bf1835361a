#pragma once
// The "FFB Analysis" window of graph mode: the health table, the game state, warnings and the
// plots of the force components, the engine's estimates and the raw game inputs.
#include "gui/GraphData.h"

#include <string>

class GameConnector;
struct LiveLoopRates;
struct EngineSettings;

// What the window shows of the game connection.
struct GameStatus {
    bool connected = false;
    bool session_active = false;
    bool in_realtime = false;
    int session_type = 0;
    int player_control = -1;
};

GameStatus ReadGameStatus(GameConnector& game);

// One labelled plot of a whole buffer, newest value at the right, with its statistics label.
void PlotRow(const char* label, const PlotBuffer& buffer, float lo, float hi, float height = 40.0f,
             const char* tooltip = nullptr);

// Draws the window into the work area right of the main window: the force loop's rates (atomics
// it publishes; null: none yet) and two of the window's settings.
void DrawGraphsWindow(const EngineSettings& settings, const LiveLoopRates* loopRates, const GraphData& graphs,
                      const GameStatus& game);
