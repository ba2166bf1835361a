// The device row's "Test wheel" button against a force loop running beside the window in one
// process (fake clock, scripted game): the loop ticks while each frame is drawn, as its thread does.
#include "PanelHarness.h"

#include "../fakes/FakeTelemetrySource.h"
#include "../support/CarRecord.h"
#include "../support/LoopRig.h"
#include "../support/PlatformParts.h"
#include "base/WheelTestRequest.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/WheelTestCommand.h"
#include "ffb/Preset.h"
#include "gui/GraphData.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using harness::FakePlatform;
using harness::Gui;

namespace {

// Nanoseconds in one millisecond; the clock values in this fixture are in nanoseconds.
constexpr int64_t kMs = 1000000;

// Runs the window and a force loop in step on one thread. Each frame draws the window, publishes
// its settings and then advances the loop by 16 ms, so drawing frames is also what makes time
// pass. Button presses reach the loop through the shared wheelTest link, and the forces it sends
// end up in the recording wheel, where the tests read them.
class WheelTestButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preset().Apply(window);
        (*platform_parts.wheels).Init(nullptr);
        ASSERT_TRUE((*platform_parts.wheels).SelectDeviceByGuidString(DirectInputFFB::GuidToString(kVirtualWheelGuid)));
        game.SeatPlayer("Test GT3 #1", "GT3");
        // The loop drives the recording wheel, while the panel shows and selects the platform's
        // virtual wheel. Unbinding in the window therefore does not stop the recording.
        ForceLoopParts parts{game, wheel, clock, *engine, log, telemetry, settings, logRequests};
        parts.wheelTest = &wheelTest;  // where the panel's button sends its requests
        loop = std::make_unique<ForceLoop>(parts);
        loop->StartCounters(now);
        gui.SetContent([this] {
            DrawMainWindow(window, *engine, state, graphs,
                           MainWindowContext{platform, now, config, follower, platform_parts.game,
                                             *platform_parts.wheels, telemetry, buttons, wheelTest});
            // Published before the ticks so that the loop already runs with what was edited in
            // this frame.
            settings.Publish(PublishedSettings::From(window, ""));
            Ticks(16);  // a frame's time of the loop
        });
    }
    void TearDown() override { (*platform_parts.wheels).Shutdown(); }

    void Ticks(int ms) {
        for (int i = 0; i < ms; ++i) {
            now += kMs;
            // Every tenth tick brings new telemetry, so the game updates at 100 Hz against the
            // loop's 1000 Hz, and the ticks between run on the old data. The first argument grows
            // by 4 per update: tick 10 gives 4, tick 20 gives 8.
            if (++tick % 10 == 0) {
                game.Block().mVehicleTelemetry[0] = MovingCar(tick / 10 * 4, 40.0);
                game.NewFrame();
            }
            loop->Tick(now);
        }
    }

    // The forces the wheel got from the loop since `from`, their lowest and highest.
    std::pair<double, double> Range(size_t from) const {
        // At least one force must have been recorded since `from`; on an empty range both
        // iterators are the end and must not be dereferenced.
        const auto [lo, hi] = std::minmax_element(wheel.forces.begin() + static_cast<long>(from), wheel.forces.end());
        return {*lo, *hi};
    }

    TempCwd cwd;
    Config config;
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    PlatformParts platform_parts;
    int64_t now = 1000 * kMs;
    int tick = 0;
    FakeTelemetrySource game{now};
    std::unique_ptr<FFBEngine> engine = std::make_unique<FFBEngine>();
    TelemetryLogger telemetry;
    RecordingWheel wheel;
    FakeLoopClock clock;
    LoggerSink log;
    SettingsChannel settings;
    LogRequestChannel logRequests;
    // Declared after the parts it is given, so it is destroyed before them.
    std::unique_ptr<ForceLoop> loop;
    EngineSettings window;  // the window's own settings record
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
    Gui gui;
};

TEST_F(WheelTestButtonTest, PushesRightThenLeftAndSaysWhatTheRimShouldHaveDone) {
    // Fixes the direction and the strength, so the push to the right must peak at +0.3 and the one
    // to the left at -0.3.
    window.invert_force = false;
    window.wheel_test_strength = 0.3f;
    gui.Frames(3);
    ASSERT_TRUE(gui.Has("Test wheel"));
    EXPECT_FALSE(gui.Has("##WheelTest")) << "no result before the first test";
    gui.Hover("Test wheel");
    EXPECT_NE(gui.Text("##Tooltip").find("Wheel Test Strength"), std::string::npos) << gui.Text("##Tooltip");
    // In the device row, after Unbind.
    EXPECT_NEAR(gui.Rect("Test wheel").Min.y, gui.Rect("Unbind").Min.y, 1.0f);

    // Marks where the recording stands, so that forces sent before the click do not count in the
    // range below.
    const size_t before = wheel.forces.size();
    gui.Click("Test wheel");
    EXPECT_EQ(gui.Text("##WheelTest"), "Wheel test: pushing right, then left...");
    gui.Frames(80);  // 1.3 s of the loop
    EXPECT_EQ(gui.Text("##WheelTest"),
              "The rim should have turned right, then left. If it went the other way, switch Invert FFB Signal.");
    const auto [lo, hi] = Range(before);
    EXPECT_NEAR(hi, 0.3, 0.01);
    EXPECT_NEAR(lo, -0.3, 0.01);
    // The last force is exactly zero: the wheel is let go when the test ends, not held at the last
    // push.
    EXPECT_EQ(wheel.forces.back(), 0.0);
}

TEST_F(WheelTestButtonTest, RefusedWithoutAWheelAndWhileDriving) {
    struct Case {
        const char* name;
        bool unbind;
        bool driving;
        const char* says;
    } cases[] = {
        {"no wheel", true, false, "Wheel test refused: no wheel is selected."},
        {"driving", false, true, "Wheel test refused: you are driving (the car is on track)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.unbind) {
            // The first case leaves the wheel unbound, so the second has to select it again, or it
            // would be refused for the wrong reason.
            ASSERT_TRUE(
                (*platform_parts.wheels).SelectDeviceByGuidString(DirectInputFFB::GuidToString(kVirtualWheelGuid)));
        }
        game.inRealtime = c.driving;
        // Gives the loop 20 × 16 = 320 ms to take in the changed driving state before the button
        // is pressed.
        gui.Frames(20);
        if (c.unbind) gui.Click("Unbind");
        const size_t before = wheel.forces.size();
        gui.Click("Test wheel");
        gui.Frames(2);
        // A match at position 0 tests only the beginning, so the message may go on after the
        // reason.
        EXPECT_EQ(gui.Text("##WheelTest").rfind(c.says, 0), 0u) << gui.Text("##WheelTest");
        if (c.driving) continue;  // the driving force goes on: the loop's own test shows no push came
        gui.Frames(40);
        const auto [lo, hi] = Range(before);
        // The larger of -lo and hi is the strongest force in either direction: a push of -0.3
        // alone would give 0.3 and fail.
        EXPECT_LT(std::max(-lo, hi), 0.01) << "no push reached the wheel";
    }
}

}  // namespace
