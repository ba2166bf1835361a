#pragma once
// One frame of the window's content, the same on every platform: the menu bar, the graph feed,
// the main window and, in graph mode, the graphs window. The platform layer wraps it in its own
// new-frame and present steps.
#include "gui/GraphData.h"
#include "gui/MainPanel.h"

#include <cstdint>

class FFBEngine;
struct EngineSettings;
class IGuiPlatform;

struct GuiFrameState {
    MainPanelState panel;
    GraphData graphs;
};

// Between ImGui::NewFrame and ImGui::Render. `settings` is the window's own record (edited here,
// published to the force loop after the frame); `engine` is read through its snapshot queue and
// rates and takes the window's reset requests.
void BuildFrame(GuiFrameState& state, EngineSettings& settings, FFBEngine& engine, IGuiPlatform& platform,
                int64_t nowNs);

// The colour behind the ImGui windows (red, green, blue, alpha).
inline constexpr float kClearColour[4] = {0.45f, 0.55f, 0.60f, 1.00f};

// The ImGui context as every platform starts it: keyboard navigation on, the theme applied, the
// library's default font and settings file. Before the back-ends are initialised.
void CreateGuiContext();

// After the back-ends' new-frame steps: ImGui's frame around BuildFrame for the process's engine
// at the current time, ready for the back-end to draw.
void BuildAndFinishFrame(GuiFrameState& state, IGuiPlatform& platform);
