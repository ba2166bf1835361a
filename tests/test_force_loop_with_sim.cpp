// The force loop of this process against the game simulator: the wheel gets force while the car
// is driven, and when the game goes away mid-drive the force goes to zero and stays there.
#include "SimProcess.h"
#include "base/Clock.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"
#include "io/DirectInputFFB.h"
#include "io/Guid.h"
#include "io/VirtualWheel.h"
#include "logging/LogSink.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"
#include "support/PlatformParts.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include "support/LoggedEngine.h"

namespace {

constexpr int64_t kTickNs = 1000000;

TEST(ForceLoopWithSimulator, WheelGetsForceWhileDrivingAndNoneOnceTheGameHasGone) {
    const auto dir = std::filesystem::temp_directory_path() / ("rimtor_loop_sim_" + std::to_string(::getpid()));
    Logger::Instance().Init("loop.log", dir.string(), false);
    // Logging armed towards a folder that cannot be made (a file stands in its way).
    { std::ofstream(dir / "blocked") << "not a folder"; }
    const bool autoStartLogging = true;
    const std::string logPath = (dir / "blocked" / "logs").string();

    ChildProcess sim;
    // Names of this run's own: a game or another simulator running beside the tests is not met.
    const std::string suffix = "_loop_" + std::to_string(::getpid());
    ASSERT_TRUE(sim.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim", "--phase", "0.3", "--duration", "8",
                           "--seed", "3", "--quiet", "--name-suffix", suffix}));
    GameConnector game(GameObjectNames::WithSuffix(suffix));
    for (int i = 0; i < 200 && !NamedMapping::Exists(game.Names().data); ++i) usleep(10000);

    PlatformParts platform_parts;
    DirectInputFFB& ffb = *platform_parts.wheels;
    ASSERT_TRUE(ffb.Init(nullptr));
    ASSERT_TRUE(ffb.SelectDeviceByGuidString(GuidToString(kVirtualWheelGuid)));
    VirtualWheel* wheel = ffb.GetVirtualWheel();
    ASSERT_NE(wheel, nullptr);

    TelemetryLogger telemetry;
    EngineServices services = LoggedEngineServices();
    services.telemetry_log = &telemetry;
    auto engine = std::make_unique<FFBEngine>(services);
    SystemLoopClock clock;
    LoggerSink logSink;
    SettingsChannel settings;
    settings.Publish(PublishedSettings::From(engine->Settings(), logPath));
    LogRequestChannel logRequests;
    logRequests.Publish(LogRequest{autoStartLogging});
    ForceLoop loop({game, ffb, clock, *engine, logSink, telemetry, settings, logRequests});
    // connects on its first physics tick
    int64_t deadline = rclock::SteadyNowNs();
    loop.StartCounters(deadline);
    auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            deadline += kTickNs;
            loop.Tick(rclock::SteadyNowNs());
            rclock::SleepUntilNs(deadline);
        }
    };

    // Drive until the wheel is pushed, then the game goes away mid-corner.
    int32_t peakWhileDriving = 0;
    for (int ms = 0; ms < 15000 && !sim.Exited() && peakWhileDriving < 200; ms += 10) {
        run(10);
        peakWhileDriving = std::max(peakWhileDriving, std::abs(wheel->LastMagnitude()));
    }
    ASSERT_GE(peakWhileDriving, 200) << "no force reached the wheel while driving";
    ASSERT_FALSE(sim.Exited()) << "the drive ended before the force was checked";
    sim.Stop(SIGTERM, 3000);  // the simulator removes the game's objects as the game does on exit
    EXPECT_EQ(sim.ExitCode(), 0);

    // Within 50 ms of the game going the wheel is at zero, and it stays there.
    run(50);
    EXPECT_FALSE(game.IsConnected());
    EXPECT_EQ(wheel->LastMagnitude(), 0);
    int nonZeroTicks = 0;
    for (int i = 0; i < 950; ++i) {
        run(1);
        if (wheel->LastMagnitude() != 0) ++nonZeroTicks;
    }
    EXPECT_EQ(nonZeroTicks, 0);

    // The log that could not be opened was tried once for the session, not on every tick.
    const std::string log = ReadTextFile(Logger::Instance().Path());
    EXPECT_EQ(CountOf(log, "[Game] Could not open the telemetry log "), 1u) << log;
    EXPECT_EQ(CountOf(log, "[Game] Logging manually enabled while driving."), 0u) << log;
    ffb.Shutdown();
    game.Disconnect();
    std::filesystem::remove_all(dir);
}

}  // namespace
