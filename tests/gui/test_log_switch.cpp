// The window's telemetry-log switch against a force loop running beside it, in one process: the
// main window is drawn through ImGui, and the loop (fake clock, scripted game) ticks while each
// frame is being drawn, as the loop thread does, before the frame's settings are published.
#include "../support/PlatformParts.h"
#include "PanelHarness.h"

#include "../fakes/FakeTelemetrySource.h"
#include "../support/CarRecord.h"
#include "../support/LoopRig.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/GraphData.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "logging/TelemetryLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using harness::FakePlatform;
using harness::Gui;

namespace {

constexpr int64_t kMs = 1000000;

class LogSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preset().Apply(window);
        game.SeatPlayer("Test GT3 #1", "GT3");
        game.inRealtime = true;
        rig.loop.StartCounters(now);
        gui.SetContent([this] {
            DrawMainWindow(window, *rig.engine, state, graphs,
                           MainWindowContext{platform, now, config, follower, platform_parts.game,
                                             *platform_parts.wheels, telemetry, buttons, wheelTest});
            Ticks(8);  // the loop runs on while the frame is finished
            // What the main thread does after every frame.
            rig.PublishSettings(config.auto_start_logging, logDir.string());
            Ticks(8);
        });
    }

    void Ticks(int ms) {
        for (int i = 0; i < ms; ++i) {
            now += kMs;
            if (++tick % 10 == 0) {
                game.Block().mVehicleTelemetry[0] = MovingCar(tick / 10 * 4, 40.0);
                game.NewFrame();
            }
            rig.loop.Tick(now);
        }
    }

    size_t LogFiles() const {
        std::error_code ec;
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(logDir, ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }

    TempCwd cwd;
    const std::filesystem::path logDir = cwd.Dir() / "logs";
    int64_t now = 1000 * kMs;
    int tick = 0;
    FakeTelemetrySource game{now};
    // The window shows the process-wide logger; the loop starts and stops that one.
    LoopRig rig{game, &telemetry};
    EngineSettings window;  // the window's own settings record
    Config config;
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
    PlatformParts platform_parts;
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
    Gui gui;
};

// STOP LOG ends the log while the player drives, and no other starts until START LOGGING is
// pressed again; the stopped file keeps its size.
TEST_F(LogSwitchTest, StopLogStopsWhileDrivingAndStartLoggingStartsAgain) {
    TelemetryLogger& logger = telemetry;
    gui.Frames(30);
    ASSERT_FALSE(logger.IsLogging()) << "not armed";
    gui.Click("START LOGGING");
    gui.Frames(30);
    ASSERT_TRUE(logger.IsLogging());
    logger.WaitForWriter();  // the logger's own thread opens and closes the files
    const std::string first = logger.FileName();

    gui.Click("STOP LOG");
    gui.Frames(2);
    logger.WaitForWriter();
    const auto stoppedSize = std::filesystem::file_size(first);
    gui.Frames(120);  // about two seconds of driving
    logger.WaitForWriter();
    const auto laterSize = std::filesystem::file_size(first);
    std::printf("  log after STOP LOG: %llu bytes, %llu bytes two seconds later; %u log file(s)\n",
                static_cast<unsigned long long>(stoppedSize), static_cast<unsigned long long>(laterSize),
                static_cast<unsigned>(LogFiles()));
    EXPECT_FALSE(logger.IsLogging()) << "a log runs after STOP LOG: " << logger.FileName();
    EXPECT_EQ(laterSize, stoppedSize);
    EXPECT_EQ(LogFiles(), 1u);
    EXPECT_TRUE(gui.Has("START LOGGING"));

    gui.Click("START LOGGING");
    gui.Frames(2);
    EXPECT_TRUE(logger.IsLogging());
    logger.WaitForWriter();
    EXPECT_EQ(LogFiles(), 2u);
    logger.Stop();
}

}  // namespace
