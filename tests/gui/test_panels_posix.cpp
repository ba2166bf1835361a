// The main panel after the telemetry log stopped on a full disk (made real with the file-size
// limit): the window says so, beside the armed state.
#include "../support/PlatformParts.h"
#include "PanelHarness.h"

#include "config/Config.h"
#include "config/PresetBindings.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/GraphData.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"
#include "logging/TelemetryLogger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>
#include "../support/LoggedEngine.h"

using harness::FakePlatform;
using harness::Gui;

// The main window over the program's own parts, in a working directory of its own.
struct MainWindowRig {
    MainWindowRig() {
        Preset().Apply(engine.SettingsForTest());
        gui.SetContent([this] {
            DrawMainWindow(engine.SettingsForTest(), engine, state, graphs,
                           MainWindowContext{platform, now_ns, config, follower, platform_parts.game,
                                             *platform_parts.wheels, telemetry, buttons, wheelTest});
        });
    }

    TempCwd cwd;
    FFBEngine engine{LoggedEngineServices()};
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
    int64_t now_ns = 0;
    Gui gui;
    PlatformParts platform_parts;
    Config config;
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
};

TEST(PanelAfterLogFailure, WindowShowsWhyTheTelemetryLogStopped) {
    MainWindowRig rig;
    Config& config = rig.config;
    Gui& gui = rig.gui;
    TelemetryLogger& telemetry = rig.telemetry;
    config.auto_start_logging = true;

    TelemetryLogger& logger = telemetry;
    SessionInfo info;
    const size_t header = BuildTelemetryLogHeader(info).size();
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lim = saved;
    lim.rlim_cur = header + 1000;  // the first block does not fit
    setrlimit(RLIMIT_FSIZE, &lim);
    logger.Start(info, "logs");
    ASSERT_TRUE(logger.IsLogging());
    TelemetryFrame f{};
    for (int i = 0; i < 20000 && logger.IsLogging(); ++i) {
        f.Time = i * 0.37;  // frames that differ, so blocks do not shrink to nothing
        f.Speed = static_cast<float>(i % 97) * 1.3f;
        logger.PushFrame(f);
        if (i % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    logger.Stop();  // joins the writer; the failure stays on display
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(logger.Failure().empty());

    gui.Frame();
    EXPECT_TRUE(gui.Has("STOP LOG"));
    EXPECT_TRUE(gui.Has("Telemetry log failure"));
}

// On Linux the exclusive mode blocks nothing: the mode line and its tooltip say so.
TEST(PanelOnLinux, ExclusiveModeDoesNotClaimTheGamesForceFeedbackIsBlocked) {
    MainWindowRig rig;
    Config& config = rig.config;
    Gui& gui = rig.gui;
    PlatformParts& platform_parts = rig.platform_parts;
    DirectInputFFB& wheel = *platform_parts.wheels;
    wheel.Init(nullptr);
    config.last_device_guid = DirectInputFFB::GuidToString(kVirtualWheelGuid);
    gui.Frame();
    ASSERT_TRUE(wheel.IsActive());
    ASSERT_TRUE(wheel.IsExclusive());
    gui.Hover("##DeviceMode");
    const std::string label = gui.Text("##DeviceMode");
    const std::string tip = gui.Text("##Tooltip");
    EXPECT_EQ(label, "Mode: EXCLUSIVE (Game FFB NOT blocked)");
    EXPECT_NE(tip.find("does not block the game's force feedback"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("cannot send FFB"), std::string::npos) << tip;
    wheel.ReleaseDevice();
    wheel.Shutdown();
}
