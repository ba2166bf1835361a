// The real GLFW window under a virtual X server (1366 x 768, run by xvfb-run): it opens inside
// the screen, and a new UI scale rebuilds the fonts before the next frame and resizes the window
// by it, never past the screen's edge.
#include "../support/TempCwd.h"
#include "base/Globals.h"
#include "config/Config.h"
#include "gui/GuiLayer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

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
    Config::win_pos_x = 100;
    Config::win_pos_y = 100;
    Config::win_w_small = 560;
    Config::win_h_small = 700;
    Config::show_graphs = false;
    Config::always_on_top = false;
    Config::ui_scale = 1.0f;
    g_running = true;
    ASSERT_TRUE(GuiLayer::Init()) << "no display (run under xvfb-run)";
    for (int i = 0; i < 3; ++i) GuiLayer::Render();
    // No window manager here: the window has no frame, its outer size is its own.
    EXPECT_EQ(WindowSize().w, 560);
    EXPECT_EQ(WindowSize().h, 700);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 13.0f);

    Config::ui_scale = 1.5f;
    GuiLayer::Render();
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 20.0f);
    EXPECT_EQ(WindowSize().w, 840);
    EXPECT_EQ(WindowSize().h, 768) << "1050 would run off the screen";

    Config::ui_scale = 0.75f;
    GuiLayer::Render();
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 10.0f);
    EXPECT_EQ(WindowSize().w, 420);
    EXPECT_EQ(WindowSize().h, 600) << "the minimum height";
    for (int i = 0; i < 3; ++i) GuiLayer::Render();
    EXPECT_TRUE(g_running);
    GuiLayer::Shutdown();
}

}  // namespace
