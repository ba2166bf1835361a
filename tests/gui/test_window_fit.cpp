// The window on common screens: opened inside the work area of a 1366 x 768 laptop, nothing of
// the main window cut at its default width at UI scales 1, 1.5 and 2, and no slider value drawn
// under its handle.
#include "../support/PlatformParts.h"
#include "PanelHarness.h"

#include "config/Config.h"
#include "config/PresetBindings.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/GraphData.h"
#include "gui/MainPanel.h"
#include "gui/UiScale.h"
#include "gui/WindowGeometry.h"
#include "io/DirectInputFFB.h"
#include "logging/TelemetryLogger.h"
#include "settings/SettingTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "../support/LoggedEngine.h"

using harness::FakePlatform;
using harness::Gui;

namespace {

// A 1366 x 768 screen less a 40 px task bar.
constexpr WindowRect kLaptop{0, 0, 1366, 728};

bool Inside(const WindowRect& r, const WindowRect& area) {
    return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
           r.y + r.height <= area.y + area.height;
}

struct GeometryState {
    int x, y, w_small, h_small, w_large, h_large;
    bool graphs;
    float scale;
};

void SetGeometry(Config& config, const GeometryState& g) {
    config.win_pos_x = g.x;
    config.win_pos_y = g.y;
    config.win_w_small = g.w_small;
    config.win_h_small = g.h_small;
    config.win_w_large = g.w_large;
    config.win_h_large = g.h_large;
    config.show_graphs = g.graphs;
    config.ui_scale = g.scale;
}

TEST(WindowFit, OpensInsideTheWorkAreaOfASmallScreen) {
    Config config;
    const GeometryState defaults{config.win_pos_x,
                                 config.win_pos_y,
                                 config.win_w_small,
                                 config.win_h_small,
                                 config.win_w_large,
                                 config.win_h_large,
                                 false,
                                 Config::kUiScaleUnset};
    struct Case {
        const char* what;
        GeometryState stored;
        WindowRect work;
        WindowRect expected;
    };
    const Case cases[] = {
        {"defaults", defaults, kLaptop, {100, 28, 560, 700}},
        {"defaults, graphs", {100, 100, 560, 700, 1340, 700, true, 1}, kLaptop, {26, 28, 1340, 700}},
        {"stored on a 4K screen", {1800, 900, 2000, 1400, 2600, 1400, false, 2}, kLaptop, {0, 0, 1366, 728}},
        {"task bar at the left and a top panel",
         {10, 10, 560, 700, 1340, 700, false, 1},
         {60, 32, 1306, 736},
         {60, 32, 560, 700}},
        {"off every screen", {-5000, -5000, 560, 700, 1340, 700, false, 1}, kLaptop, {100, 28, 560, 700}},
        {"fits already", {300, 20, 500, 600, 1340, 700, false, 1}, kLaptop, {300, 20, 500, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetGeometry(config, c.stored);
        const WindowRect r = OpeningRect(config, c.work);
        EXPECT_TRUE(Inside(r, c.work));
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }

    // A first start at the desktop's 1.5: the sizes made for scale 1 grow with it, and still open
    // inside the laptop's work area; a scale chosen before is kept, and so are its sizes.
    SetGeometry(config, defaults);
    AdoptDesktopScale(config, 1.5f);
    EXPECT_FLOAT_EQ(config.ui_scale, 1.5f);
    EXPECT_EQ(config.win_w_small, 840);
    EXPECT_EQ(config.win_h_small, 1050);
    EXPECT_EQ(config.win_w_large, 2010);
    EXPECT_TRUE(Inside(OpeningRect(config, kLaptop), kLaptop));
    AdoptDesktopScale(config, 2.0f);
    EXPECT_FLOAT_EQ(config.ui_scale, 1.5f);
    EXPECT_EQ(config.win_w_small, 840);
    SetGeometry(config, defaults);
    AdoptDesktopScale(config, NAN);
    EXPECT_FLOAT_EQ(config.ui_scale, 1.0f) << "no usable answer from the desktop";
    EXPECT_EQ(config.win_w_small, defaults.w_small);

    // Doubling the scale doubles the window where there is room, else it stops at the edges.
    const WindowRect doubled = ScaledRect({100, 28, 560, 700}, 2.0f, kLaptop);
    EXPECT_TRUE(Inside(doubled, kLaptop));
    EXPECT_EQ(doubled.width, 1120);
    EXPECT_EQ(doubled.height, 728);
    const WindowRect halved = ScaledRect({100, 28, 1120, 728}, 0.5f, kLaptop);
    EXPECT_EQ(halved.x, 100);
    EXPECT_EQ(halved.width, 560);
    EXPECT_EQ(halved.height, kMinWindowHeight);
    SetGeometry(config, defaults);
}

// Where each item was drawn and the right edge it is clipped at (its column, or the window).
struct DrawnItem {
    std::string id;
    ImRect rect;
    float clip_right;
};
std::vector<DrawnItem>& Drawn() {
    static std::vector<DrawnItem> items;
    return items;
}
void RecordWithClip(const char* id, ImVec2 min, ImVec2 max) {
    harness::RecordItem(id, min, max);
    Drawn().push_back({id, ImRect(min, max), ImGui::GetWindowDrawList()->GetClipRectMax().x});
}

class MainWindowAtScale : public ::testing::Test {
protected:
    void SetUp() override {
        Preset().Apply(engine.SettingsForTest());
        // Every row that shows only with its switch on.
        for (bool FfbSettings::*on :
             {&FfbSettings::slope_detection_enabled, &FfbSettings::flatspot_suppression,
              &FfbSettings::static_notch_enabled, &FfbSettings::stutter_safety_enabled, &FfbSettings::lockup_enabled,
              &FfbSettings::abs_pulse_enabled, &FfbSettings::slide_enabled, &FfbSettings::road_enabled,
              &FfbSettings::spin_enabled}) {
            engine.SettingsForTest().*on = true;
        }
    }

    // A window of the default outer width of its mode at `scale` (its frame taken off), with the
    // closed sections opened. Tall, so every row is on screen.
    void Show(Gui& gui, float scale) {
        ApplyUiScale(scale, {});
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        const int width = config.show_graphs ? config.win_w_large : config.win_w_small;
        ImGui::GetIO().DisplaySize = ImVec2(std::round(width * scale) - 16.0f, 8000.0f);
        g_itemProbe = &RecordWithClip;
        gui.SetContent([this] {
            Drawn().clear();
            DrawMainWindow(engine.SettingsForTest(), engine, state, graphs,
                           MainWindowContext{platform, 0, config, follower, platform_parts.game, *platform_parts.wheels,
                                             telemetry, buttons, wheelTest});
        });
        gui.Frames(2);
        for (const char* node :
             {"Advanced Settings", "Stationary Vibration Gate", "Telemetry Logger", "Advanced Slope Settings"}) {
            ASSERT_TRUE(gui.Has(node)) << node;
            gui.Click(node);
            gui.Frames(2);
        }
        ASSERT_TRUE(gui.Has("Log Path"));
        ASSERT_TRUE(gui.Has("  Slope Threshold"));
        gui.MoveTo(ImVec2(-100, -100));  // nothing hovered
    }

    TempCwd cwd;
    Config config;
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
    PlatformParts platform_parts;
    FFBEngine engine{LoggedEngineServices()};
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
};

TEST_F(MainWindowAtScale, NothingIsCutAtTheDefaultWidth) {
    struct Case {
        bool graphs;  // in graph mode the main window is narrower
        float scale;
    };
    for (const Case c : {Case{false, 1.0f}, Case{false, 1.5f}, Case{false, 2.0f}, Case{true, 1.0f}, Case{true, 1.5f},
                         Case{true, 2.0f}}) {
        SCOPED_TRACE((c.graphs ? "graph mode, UI scale " : "UI scale ") + std::to_string(c.scale));
        config.show_graphs = c.graphs;
        Gui gui;
        Show(gui, c.scale);
        ASSERT_GT(Drawn().size(), 150u);
        int cut = 0;
        for (const DrawnItem& item : Drawn()) {
            if (item.rect.Max.x > item.clip_right + 0.5f) {
                ADD_FAILURE() << "'" << item.id << "' ends at " << item.rect.Max.x << ", cut at " << item.clip_right;
                if (++cut == 5) break;
            }
        }
    }
    config.show_graphs = false;
}

// The triangles ImGui drew in one colour (text: glyphs only, not solid fills).
std::vector<ImRect> TrianglesOfColour(ImU32 colour, bool glyphsOnly) {
    std::vector<ImRect> out;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (int i = 0; i + 2 < list->IdxBuffer.Size; i += 3) {
            const ImDrawVert& a = list->VtxBuffer[list->IdxBuffer[i]];
            const ImDrawVert& b = list->VtxBuffer[list->IdxBuffer[i + 1]];
            const ImDrawVert& c = list->VtxBuffer[list->IdxBuffer[i + 2]];
            if (a.col != colour || b.col != colour || c.col != colour) continue;
            if (glyphsOnly && a.uv.x == white.x && a.uv.y == white.y) continue;
            ImRect r(a.pos, a.pos);
            r.Add(b.pos);
            r.Add(c.pos);
            out.push_back(r);
        }
    }
    return out;
}

TEST_F(MainWindowAtScale, NoSliderValueLiesUnderItsHandle) {
    // Every handle in the middle of its track, where a value drawn in the track would be.
    for (const SettingDef& def : kSettingDefs) {
        if (def.type == SettingType::Float && *def.panel.label)
            SetSetting(engine.SettingsForTest(), def, (def.panel.min + def.panel.max) / 2);
    }
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE("UI scale " + std::to_string(scale));
        Gui gui;
        Show(gui, scale);
        ASSERT_TRUE(gui.Has("##Master Gain value"));
        const std::vector<ImRect> handles = TrianglesOfColour(ImGui::GetColorU32(ImGuiCol_SliderGrab), false);
        const std::vector<ImRect> glyphs = TrianglesOfColour(ImGui::GetColorU32(ImGuiCol_Text), true);
        ASSERT_GT(handles.size(), 40u);
        ASSERT_GT(glyphs.size(), 1000u);
        int covered = 0;
        for (const ImRect& h : handles) {
            for (const ImRect& g : glyphs) {
                if (g.Min.x < h.Max.x && h.Min.x < g.Max.x && g.Min.y < h.Max.y && h.Min.y < g.Max.y) {
                    ++covered;
                    break;
                }
            }
        }
        EXPECT_EQ(covered, 0) << "handles drawn over text";
        // And the value is there to read, beside the track.
        const ImRect track = gui.Rect("##Master Gain");
        const ImRect value = gui.Rect("##Master Gain value");
        EXPECT_GE(value.Min.x, track.Max.x);
        EXPECT_GT(value.GetWidth(), 0.0f);
    }
}

}  // namespace
