// The window's rows for the wheel's buttons: "Bind" waits for a press of the wheel in use, the
// row shows the bound button, "Clear" removes it and saves; the last action shows for 2 s; a
// preset chosen by a button is the one the preset panel selects.
#include "PanelHarness.h"

#include "../support/PlatformParts.h"
#include "../support/TextFiles.h"
#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/ButtonHotkeys.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "gui/GraphData.h"
#include "gui/MainPanel.h"
#include "logging/TelemetryLogger.h"

#include <gtest/gtest.h>

using harness::FakePlatform;
using harness::Gui;

namespace {

const std::string kWheel = "{046DC24F-0003-0000-8C6A-1F2E3D4C5B6A}";
const std::string kGainUp = "Master gain +5 %";

class ButtonRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.last_device_guid = kWheel;
        config.button_bindings.ClearAll();
        hotkeys.State() = ButtonHotkeyState{};
        Preset().Apply(engine.SettingsForTest());
        gui.SetContent([this] {
            DrawMainWindow(engine.SettingsForTest(), engine, state, graphs,
                           MainWindowContext{platform, now_ns, config, follower, platform_parts.game,
                                             *platform_parts.wheels, telemetry, hotkeys.State(), wheelTest});
        });
        gui.Frame();
        gui.Click("Buttons on the wheel");
        gui.Frames(2);
    }

    bool Press(uint32_t code, const std::string& wheel = kWheel) {
        return hotkeys.OnPress(ButtonPress{StringToGuid(wheel), code}, engine.SettingsForTest(), logger, now_ns);
    }

    TempCwd cwd;
    Config config;
    PresetFollower follower{config};
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
    PlatformParts platform_parts;
    FFBEngine engine;
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
    ButtonHotkeys hotkeys{config};
    TelemetryLogger logger;
    int64_t now_ns = 1000000000;
    Gui gui;
};

TEST_F(ButtonRowsTest, BindShowsTheButtonAndClearRemovesItAndSaves) {
    ASSERT_TRUE(gui.Has("Bind " + kGainUp));
    EXPECT_EQ(gui.Text("Bound " + kGainUp), "not bound");
    EXPECT_FALSE(Press(7)) << "nothing bound, nothing waiting";

    gui.Click("Bind " + kGainUp);
    EXPECT_EQ(hotkeys.State().binding_action, static_cast<int>(ButtonAction::MasterGainUp));
    ASSERT_TRUE(Press(7));
    gui.Frame();
    EXPECT_EQ(gui.Text("Bound " + kGainUp), ButtonName(7));
    EXPECT_NE(ReadTextFile("config.ini").find("[ButtonBindings]\nmaster_gain_up=" + kWheel + ",7\n"),
              std::string::npos);

    // The press does what it is bound to, and the window says so for two seconds.
    engine.SettingsForTest().gain = 0.5f;
    now_ns += 1000;
    ASSERT_TRUE(Press(7));
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.55f);
    now_ns += 1900000000;
    gui.Frame();
    EXPECT_EQ(gui.Text("##ButtonMessage"), ButtonName(7) + ": master gain 55 %");
    now_ns += 200000000;
    gui.Frame();
    EXPECT_EQ(gui.Text("##ButtonMessage"), "");

    // Another wheel in use: the binding says whose button it is.
    config.last_device_guid = "{346E0002-0003-0000-0102-030405060708}";
    gui.Frame();
    EXPECT_EQ(gui.Text("Bound " + kGainUp), ButtonName(7) + " (of another wheel)");
    config.last_device_guid = kWheel;
    gui.Frame();

    gui.Click("Clear " + kGainUp);
    EXPECT_FALSE(config.button_bindings.Get(ButtonAction::MasterGainUp).has_value());
    EXPECT_EQ(ReadTextFile("config.ini").find("[ButtonBindings]"), std::string::npos);
    EXPECT_FALSE(Press(7));
}

TEST_F(ButtonRowsTest, APresetFromAButtonIsSelectedInThePresetPanel) {
    config.button_bindings.Bind(ButtonAction::NextPreset, {kWheel, 2});
    gui.Frames(2);
    state.selected_preset = 2;
    gui.Frame();
    ASSERT_TRUE(Press(2));
    gui.Frame();
    EXPECT_EQ(state.selected_preset, 3);
    EXPECT_EQ(config.last_preset_name, config.presets[3].name);
    EXPECT_EQ(state.preset_label, config.presets[3].name) << "applied, so not marked as modified";
}

}  // namespace
