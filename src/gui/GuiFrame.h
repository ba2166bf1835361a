#pragma once
// One frame of the window's content, the same on every platform: the menu bar, the graph feed,
// the main window and, in graph mode, the graphs window. The platform layer wraps it in its own
// new-frame and present steps.
#include "gui/GraphData.h"
#include "gui/MainPanel.h"

#include <cstdint>
#include <span>
#include <string>

class Config;
class DirectInputFFB;
class GameConnector;
class TelemetryLogger;
class FFBEngine;
struct EngineSettings;
struct FilePlaces;
class IGuiPlatform;
struct LiveLoopRates;
class PresetFollower;
class StatusWatch;

// What the window works on, handed in by the program when it opens the window (all owned by the
// program and outliving the window).
struct WindowParts {
    Config& config;            // edited and saved by the window
    EngineSettings& settings;  // the window's own record, published to the force loop after a frame
    FFBEngine& engine;         // read through its snapshot queue and rates; takes reset requests
    const PresetFollower& follower;
    const FilePlaces& places;  // where the log folder and the window layout file are
    GameConnector& game;
    DirectInputFFB& wheel;
    TelemetryLogger& telemetry;
    ButtonHotkeyState& buttons;  // the button rows' binding wait and last message
    WheelTestLink& wheelTest;    // where the "Test wheel" button sends its requests
    const StatusWatch* status = nullptr;
    const LiveLoopRates* rates = nullptr;  // the force loop's, shown in graph mode; null: none
};

struct GuiFrameState {
    MainPanelState panel;
    GraphData graphs;
    float built_scale = 0.0f;  // the UI scale the fonts and style were built at; 0: not yet
};

// Between ImGui::NewFrame and ImGui::Render.
void BuildFrame(GuiFrameState& state, const WindowParts& parts, IGuiPlatform& platform, int64_t nowNs);

// The colour behind the ImGui windows (red, green, blue, alpha).
inline constexpr float kClearColour[4] = {0.45f, 0.55f, 0.60f, 1.00f};

// The ImGui context as every platform starts it: keyboard navigation on, the theme applied, the
// library's settings file (`imguiIni`, kept alive by the caller); the fonts come from
// BuildAtScaleSetting. Before the back-ends are initialised.
void CreateGuiContext(const std::string& imguiIni);

// Between frames: builds the fonts and style at the UI scale setting when they were built at
// another. Returns the factor the scale changed by (new / old), or 0 when nothing was built or
// this was the first build; after a build the renderer's font texture must be made again.
float BuildAtScaleSetting(GuiFrameState& state, const Config& config, std::span<const char* const> glyphFonts);
bool NeedsScaleBuild(const GuiFrameState& state, const Config& config);

// After the back-ends' new-frame steps: ImGui's frame around BuildFrame at the current time, ready
// for the back-end to draw.
void BuildAndFinishFrame(GuiFrameState& state, const WindowParts& parts, IGuiPlatform& platform);
