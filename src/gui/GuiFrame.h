#pragma once
// One frame of the window's content, the same on every platform: the menu bar, the graph feed,
// the main window and, in graph mode, the graphs window. The platform layer wraps it in its own
// new-frame and present steps.
#include "gui/GraphData.h"
#include "gui/MainPanel.h"

#include <cstdint>
#include <span>

class FFBEngine;
struct EngineSettings;
class IGuiPlatform;
struct LiveLoopRates;

struct GuiFrameState {
    MainPanelState panel;
    GraphData graphs;
    float built_scale = 0.0f;  // the UI scale the fonts and style were built at; 0: not yet
    const LiveLoopRates* loop_rates = nullptr;  // the force loop's, shown in graph mode; null: none
};

// Between ImGui::NewFrame and ImGui::Render. `settings` is the window's own record (edited here,
// published to the force loop after the frame); `engine` is read through its snapshot queue and
// rates and takes the window's reset requests.
void BuildFrame(GuiFrameState& state, EngineSettings& settings, FFBEngine& engine, IGuiPlatform& platform,
                int64_t nowNs);

// The colour behind the ImGui windows (red, green, blue, alpha).
inline constexpr float kClearColour[4] = {0.45f, 0.55f, 0.60f, 1.00f};

// The ImGui context as every platform starts it: keyboard navigation on, the theme applied, the
// library's settings file; the fonts come from BuildAtScaleSetting. Before the back-ends are
// initialised.
void CreateGuiContext();

// Between frames: builds the fonts and style at the UI scale setting when they were built at
// another. Returns the factor the scale changed by (new / old), or 0 when nothing was built or
// this was the first build; after a build the renderer's font texture must be made again.
float BuildAtScaleSetting(GuiFrameState& state, std::span<const char* const> glyphFonts);
bool NeedsScaleBuild(const GuiFrameState& state);

// After the back-ends' new-frame steps: ImGui's frame around BuildFrame for the process's engine
// at the current time, ready for the back-end to draw.
void BuildAndFinishFrame(GuiFrameState& state, IGuiPlatform& platform);
