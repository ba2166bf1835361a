#include "gui/GuiFrame.h"

#include "base/Clock.h"
#include "config/Config.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "gui/GraphsWindow.h"
#include "gui/LogsMenu.h"
#include "gui/Theme.h"
#include "gui/UiScale.h"

#include <imgui.h>

void BuildFrame(GuiFrameState& state, const WindowParts& parts, IGuiPlatform& platform, int64_t nowNs) {
    DrawLogsMenuBar(parts.places, parts.config.log_path);
    FFBEngine& engine = parts.engine;
    // Drained in every frame, also with the graphs hidden, so they show the recent past at once.
    const std::vector<FFBSnapshot> batch = engine.TakeSnapshots();
    state.graphs.Feed(batch);
    state.graphs.clip_meter.Add(nowNs, batch);
    DrawMainWindow(parts.settings, engine, state.panel, state.graphs,
                   MainWindowContext{platform, nowNs, parts.config, parts.follower, parts.game, parts.wheel,
                                     parts.telemetry, parts.buttons, parts.wheelTest, parts.status});
    if (parts.config.show_graphs)
        DrawGraphsWindow(parts.settings, parts.rates, state.graphs, ReadGameStatus(parts.game));
}

void CreateGuiContext(const std::string& imguiIni) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Window layout beside config.ini; the string lives as long as the process's choice.
    ImGui::GetIO().IniFilename = imguiIni.c_str();
    ApplyTheme(ImGui::GetStyle());
}

bool NeedsScaleBuild(const GuiFrameState& state, const Config& config) { return state.built_scale != config.ui_scale; }

float BuildAtScaleSetting(GuiFrameState& state, const Config& config, std::span<const char* const> glyphFonts) {
    if (!NeedsScaleBuild(state, config)) return 0.0f;
    // Unset only without a window that adopted the desktop's; ImGui's own size then.
    const float scale = config.ui_scale == Config::kUiScaleUnset ? 1.0f : config.ui_scale;
    ApplyUiScale(scale, glyphFonts);
    const float factor = state.built_scale > 0.0f ? scale / state.built_scale : 0.0f;
    state.built_scale = config.ui_scale;
    return factor;
}

void BuildAndFinishFrame(GuiFrameState& state, const WindowParts& parts, IGuiPlatform& platform) {
    ImGui::NewFrame();
    BuildFrame(state, parts, platform, rclock::SteadyNowNs());
    ImGui::Render();
}
