// The real GLFW window under a virtual X server (1366 x 768, run by xvfb-run): it opens inside
// the screen, and a new UI scale rebuilds the fonts before the next frame and resizes the window
// by it, never past the screen's edge.
#include "../support/TempCwd.h"
#include "../support/WindowPartsRig.h"
#include "base/Globals.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "gui/GuiFrame.h"
#include "gui/GuiLayer.h"
#include "io/DirectInputFFB.h"
#include "logging/TelemetryLogger.h"

#include <imgui.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Size {
    int w, h;
};

Size WindowSize() {
    Size s{0, 0};
    glfwGetWindowSize(static_cast<GLFWwindow*>(GuiLayer::WindowHandle()), &s.w, &s.h);
    return s;
}

TEST(GlfwWindow, OpensOnTheScreenAndFollowsTheUiScale) {
    TempCwd cwd("rimtor_glfw_window_");
    WindowPartsRig rig;
    Config& config = rig.config;
    const WindowParts& parts = rig.parts;
    config.win_pos_x = 100;
    config.win_pos_y = 100;
    config.win_w_small = 560;
    config.win_h_small = 700;
    config.show_graphs = false;
    config.always_on_top = false;
    config.ui_scale = 1.0f;
    g_running = true;
    ASSERT_TRUE(GuiLayer::Init(parts)) << "no display (run under xvfb-run)";
    for (int i = 0; i < 3; ++i) GuiLayer::Render();
    // No window manager here: the window has no frame, its outer size is its own.
    EXPECT_EQ(WindowSize().w, 560);
    EXPECT_EQ(WindowSize().h, 700);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 13.0f);

    config.ui_scale = 1.5f;
    GuiLayer::Render();
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 20.0f);
    EXPECT_EQ(WindowSize().w, 840);
    EXPECT_EQ(WindowSize().h, 768) << "1050 would run off the screen";

    config.ui_scale = 0.75f;
    GuiLayer::Render();
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 10.0f);
    EXPECT_EQ(WindowSize().w, 420);
    EXPECT_EQ(WindowSize().h, 600) << "the minimum height";
    for (int i = 0; i < 3; ++i) GuiLayer::Render();
    EXPECT_TRUE(g_running);
    GuiLayer::Shutdown();
}

}  // namespace
