#include "gui/GuiFrame.h"

#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "gui/GraphsWindow.h"
#include "gui/LogAnalyzerLauncher.h"

void BuildFrame(GuiFrameState& state, FFBEngine& engine, IGuiPlatform& platform, int64_t nowNs) {
    DrawLogsMenuBar(Config::log_path);
    // Drained in every frame, also with the graphs hidden, so they show the recent past at once.
    state.graphs.Feed(engine.TakeSnapshots());
    DrawMainWindow(engine, state.panel, state.graphs, MainWindowContext{platform, nowNs});
    if (Config::show_graphs) DrawGraphsWindow(engine, state.graphs, ReadGameStatus());
}
