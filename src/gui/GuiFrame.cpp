#include "gui/GuiFrame.h"

#include "base/Clock.h"
#include "config/Config.h"
#include "core/AppObjects.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "gui/GraphsWindow.h"
#include "gui/LogsMenu.h"
#include "gui/Theme.h"
#include "gui/UiScale.h"

#include <imgui.h>

void BuildFrame(GuiFrameState& state, EngineSettings& settings, FFBEngine& engine, IGuiPlatform& platform,
                int64_t nowNs) {
    DrawLogsMenuBar(Config::log_path);
    // Drained in every frame, also with the graphs hidden, so they show the recent past at once.
    const std::vector<FFBSnapshot> batch = engine.TakeSnapshots();
    state.graphs.Feed(batch);
    state.graphs.clip_meter.Add(nowNs, batch);
    DrawMainWindow(settings, engine, state.panel, state.graphs, MainWindowContext{platform, nowNs});
    if (Config::show_graphs) DrawGraphsWindow(settings, state.loop_rates, state.graphs, ReadGameStatus());
}

void CreateGuiContext() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Window layout beside config.ini; the string lives as long as the process's choice.
    ImGui::GetIO().IniFilename = TheFilePlaces().imguiIni.c_str();
    ApplyTheme(ImGui::GetStyle());
}

bool NeedsScaleBuild(const GuiFrameState& state) { return state.built_scale != Config::ui_scale; }

float BuildAtScaleSetting(GuiFrameState& state, std::span<const char* const> glyphFonts) {
    if (!NeedsScaleBuild(state)) return 0.0f;
    // Unset only without a window that adopted the desktop's; ImGui's own size then.
    const float scale = Config::ui_scale == Config::kUiScaleUnset ? 1.0f : Config::ui_scale;
    ApplyUiScale(scale, glyphFonts);
    const float factor = state.built_scale > 0.0f ? scale / state.built_scale : 0.0f;
    state.built_scale = Config::ui_scale;
    return factor;
}

void BuildAndFinishFrame(GuiFrameState& state, IGuiPlatform& platform) {
    ImGui::NewFrame();
    state.loop_rates = &TheLoopRates();
    BuildFrame(state, TheSettings(), TheEngine(), platform, rclock::SteadyNowNs());
    ImGui::Render();
}
