#pragma once
// One frame of the window's content, the same on every platform: the menu bar, the graph feed,
// the main window and, in graph mode, the graphs window. The platform layer wraps it in its own
// new-frame and present steps.
#include "gui/GraphData.h"
#include "gui/MainPanel.h"

#include <cstdint>

class FFBEngine;
class IGuiPlatform;

struct GuiFrameState {
    MainPanelState panel;
    GraphData graphs;
};

// Between ImGui::NewFrame and ImGui::Render.
void BuildFrame(GuiFrameState& state, FFBEngine& engine, IGuiPlatform& platform, int64_t nowNs);
