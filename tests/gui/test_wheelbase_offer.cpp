// The window offers a recognised wheelbase's rated torque under the device rows: Yes sets
// Wheelbase Max Torque, No leaves it, a choice per model where one id covers several; the answer is
// kept in config.ini and the wheel is not asked again after a restart.
#include "PanelHarness.h"

#include "../support/PlatformParts.h"
#include "../support/TextFiles.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "config/WheelbaseAnswers.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "gui/GraphData.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"
#include "logging/TelemetryLogger.h"

#include <gtest/gtest.h>

using harness::FakePlatform;
using harness::Gui;

namespace {

// The same text serves twice: as the remembered device in config, so the window selects the
// virtual wheel by itself, and as the key the tests expect in front of each saved answer.
const std::string kVirtualGuidText = DirectInputFFB::GuidToString(kVirtualWheelGuid);

// Drives the whole main window against a virtual wheel. Members are built in the order declared
// and destroyed in reverse: cwd comes first and outlasts the rest, follower needs config, wheel
// refers into platform_parts, and gui goes first because its content lambda uses nearly all the
// others.
class WheelbaseOfferPanel : public ::testing::Test {
protected:
    void SetUp() override {
        config.last_device_guid = kVirtualGuidText;
        Preset().Apply(engine.SettingsForTest());
        // Set after the preset, which could overwrite it. 15 differs from the ratings accepted in
        // these tests, 9 and 21, so an untouched setting can't be mistaken for an accepted offer.
        engine.SettingsForTest().wheelbase_max_nm = 15.0f;
        wheel.Init(nullptr);
        // Leaves no wheel held, so the selection happens in the frames StartWith runs, once the
        // USB id is in place.
        wheel.ReleaseDevice();
        gui.SetContent([this] {
            DrawMainWindow(engine.SettingsForTest(), engine, state, graphs,
                           MainWindowContext{platform, 0, config, follower, platform_parts.game, wheel, telemetry,
                                             buttons, wheelTest});
        });
    }
    void TearDown() override {
        wheel.GetVirtualWheel()->SetUsbId(UsbId{});
        config.wheelbase_answers.Clear();
        wheel.Shutdown();
    }

    // The wheel config.ini remembers is selected on the first frame, now with a base's id.
    void StartWith(UsbId id) {
        wheel.GetVirtualWheel()->SetUsbId(id);
        gui.Frames(2);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(wheel.IsActive());
    }

    // A new start: config.ini read afresh, the window's state new, the wheel selected again.
    void Restart() {
        // Memory is wiped before the load, so what the tests see afterwards comes from the file:
        // with 11 saved, the setting goes 11, 15, then 11 again.
        config.wheelbase_answers.Clear();
        engine.SettingsForTest().wheelbase_max_nm = 15.0f;
        config.Load(engine.SettingsForTest());
        state = MainPanelState{};
        wheel.ReleaseDevice();
        gui.Frames(2);
        ASSERT_TRUE(wheel.IsActive());
    }

    std::string File() { return ReadTextFile("config.ini"); }

    TempCwd cwd;
    Config config;
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
    PlatformParts platform_parts;
    FFBEngine engine;
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
    DirectInputFFB& wheel = *platform_parts.wheels;
    Gui gui;
};

TEST_F(WheelbaseOfferPanel, YesSetsTheRatedTorqueAndIsRemembered) {
    StartWith(UsbId{0x346e, 0x0002});
    EXPECT_EQ(gui.Text("##WheelbaseOffer"), "Moza R9 found: set Wheelbase Max Torque to 9 Nm?");
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 15.0f) << "nothing changes before the answer";
    ASSERT_TRUE(gui.Has("Wheelbase No"));
    // Under the device rows, before the window options.
    EXPECT_GT(gui.Rect("Wheelbase choice 0").Min.y, gui.Rect("FFB Device").Max.y);
    EXPECT_LT(gui.Rect("Wheelbase choice 0").Max.y, gui.Rect("Always on Top").Min.y);

    gui.Click("Wheelbase choice 0");
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 9.0f);
    EXPECT_EQ(gui.Text("##WheelbaseOffer"), "");
    const std::string saved = File();
    // The newlines on both sides pin the whole line: neither a longer key ending in this name nor
    // a value such as 9.5 would match.
    EXPECT_NE(saved.find("\nwheelbase_max_nm=9\n"), std::string::npos);
    EXPECT_NE(saved.find("[WheelbaseAnswers]\n" + kVirtualGuidText + "=9 (Moza R9)\n"), std::string::npos) << saved;

    // Set by hand afterwards, then a restart: not asked again.
    engine.SettingsForTest().wheelbase_max_nm = 11.0f;
    config.Save(engine.SettingsForTest());
    Restart();
    // 11 can only come from the file: Restart put in 15, and the accepted offer applied again
    // would give 9.
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 11.0f);
    EXPECT_EQ(gui.Text("##WheelbaseOffer"), "");
    EXPECT_FALSE(gui.Has("Wheelbase No"));
}

TEST_F(WheelbaseOfferPanel, NoLeavesTheSettingAndIsRemembered) {
    StartWith(UsbId{0x346e, 0x0002});
    gui.Click("Wheelbase No");
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 15.0f);
    EXPECT_FALSE(gui.Has("Wheelbase No"));
    // A refusal is stored in the number's place, still with the model's name.
    EXPECT_NE(File().find(kVirtualGuidText + "=no (Moza R9)\n"), std::string::npos) << File();

    Restart();
    // Restart sets 15 itself, so this only rules out a loaded or reapplied 9; the missing buttons
    // below show that the answer was remembered.
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 15.0f);
    EXPECT_FALSE(gui.Has("Wheelbase No"));
    EXPECT_FALSE(gui.Has("Wheelbase choice 0"));
}

TEST_F(WheelbaseOfferPanel, OneIdForSeveralModelsOffersAChoiceOfEach) {
    StartWith(UsbId{0x346e, 0x0000});
    EXPECT_EQ(gui.Text("##WheelbaseOffer"),
              "Moza R16 or R21 found (one USB id for both): set Wheelbase Max Torque to your model's rated torque?");
    ASSERT_TRUE(gui.Has("Wheelbase choice 1"));
    // Choices count from 0, so two models give 0 and 1 and no 2.
    EXPECT_FALSE(gui.Has("Wheelbase choice 2"));
    ASSERT_TRUE(gui.Has("Wheelbase No"));
    gui.Click("Wheelbase choice 1");
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 21.0f);
    // The id fits both models, so the saved line names the one picked.
    EXPECT_NE(File().find(kVirtualGuidText + "=21 (Moza R21)\n"), std::string::npos);
}

TEST_F(WheelbaseOfferPanel, AWheelOfNoKnownBaseIsNotAsked) {
    StartWith(UsbId{});
    EXPECT_FALSE(gui.Has("Wheelbase No"));
    StartWith(UsbId{0x1234, 0x5678});
    // The wheel is still held from the first StartWith, so it is released and the window's state
    // renewed to have it selected again under the unknown id. Config is not reloaded, unlike in
    // Restart.
    wheel.ReleaseDevice();
    state = MainPanelState{};
    gui.Frames(2);
    EXPECT_FALSE(gui.Has("Wheelbase No"));
    EXPECT_EQ(engine.SettingsForTest().wheelbase_max_nm, 15.0f);
}

}  // namespace
