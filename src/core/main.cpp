// Entry point: start-up in a fixed order, the main loop, and the shutdown sequence.
#include "config/Config.h"
#include "core/AppObjects.h"
#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/ForceLoop.h"
#include "core/Globals.h"
#include "core/PublishedSettings.h"
#include "core/LoopClock.h"
#include "core/ProcessSignals.h"
#include "core/Version.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/GuiLayer.h"
#include "io/DirectInputFFB.h"
#include "logging/LogDrainThread.h"
#include "logging/LogSink.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"

#include <chrono>
#include <exception>
#include <thread>

namespace {

constexpr int64_t kMainLoopPeriodNs = 16LL * 1000000LL;

int RunApplication(int argc, char** argv) {
    rclock::RaiseTimerResolution();
    const bool headless = IsHeadlessRequested(argc, argv);
    const std::string gameNameSuffix = GameNameSuffixRequested(argc, argv);
    if (!gameNameSuffix.empty()) GameConnector::SetInstanceNames(GameObjectNames::WithSuffix(gameNameSuffix));
    InstallStopSignalHandlers();

    Logger& log = Logger::Instance();
    log.Init("rimtor_debug.log", "logs", true);
    log.Log("Rimtor - force feedback for Le Mans Ultimate");
    log.LogFile("Application Started. Version: %s", kAppVersion);
    log.LogFile(headless ? "Mode: HEADLESS" : "Mode: GUI");
    if (!gameNameSuffix.empty()) log.LogFile("Game object names end in '%s'.", gameNameSuffix.c_str());

    FFBEngine& engine = TheEngine();
    BindEngineServices(engine);
    // The window and the configuration edit their own record; the loop gets published copies.
    EngineSettings& settings = TheSettings();
    Preset defaults;
    defaults.Apply(settings);
    Config::Load(settings, Config::kDefaultPath);
    // Loaded now, in both modes, so that no save ever writes a presets list it never read.
    Config::LoadPresets();
    SettingsChannel settingsChannel;
    auto publishSettings = [&] {
        settingsChannel.Publish(PublishedSettings::From(settings, Config::auto_start_logging, Config::log_path));
    };
    publishSettings();

    const std::string logPath = Config::log_path;
    if (!logPath.empty() && logPath != "logs") {
        log.Init("rimtor_debug.log", logPath, true);
        log.LogFile("Logger re-initialized with user path: %s", logPath.c_str());
    }

    bool guiUp = false;
    if (headless) {
        log.Log("Running in HEADLESS mode.");
        DirectInputFFB::Instance().Init(nullptr);
        // Nothing else would ever pick the wheel without a window: take the remembered one now.
        DirectInputFFB::Instance().SelectDeviceByGuidString(Config::last_device_guid);
    } else {
        guiUp = GuiLayer::Init();
        if (!guiUp) log.Log("Failed to initialize GUI.");
        DirectInputFFB::Instance().Init(guiUp ? GuiLayer::WindowHandle() : nullptr);
    }

    GameConnector& game = GameConnector::Instance();
    if (game.CheckLegacyPlugin()) log.LogFile("[Info] Legacy rF2 plugin detected (not a problem for LMU 1.2+)");
    if (!game.Connect()) log.LogFile("Game not running or Shared Memory not ready. Waiting...");

    // The one place that knows which parts make the loop.
    SystemLoopClock loopClock;
    LoggerSink loopLog;
    ForceLoop loop({game, DirectInputFFB::Instance(), loopClock, engine, loopLog, TelemetryLogger::Instance(),
                    settingsChannel});
    LogDrainThread logDrain;  // outlives the force thread: its last lines are written too
    std::thread forceThread([&loop] {
        Logger::DeferThisThread();  // the 1 kHz thread never waits for the log file
        loop.Run(g_running);
    });

    log.LogFile("[GUI] Main Loop Started.");
    while (g_running.load()) {
        GuiLayer::Render();
        // What the frame changed acts on the loop's next physics tick.
        publishSettings();
        if (g_config_save_requested.exchange(false)) Config::Save(settings, Config::kDefaultPath);
        rclock::SleepUntilNs(rclock::SteadyNowNs() + kMainLoopPeriodNs);
    }

    Config::Save(settings, Config::kDefaultPath);
    if (guiUp) {
        log.LogFile("Shutting down GUI...");
        GuiLayer::Shutdown();
    }
    if (forceThread.joinable()) {
        log.LogFile("Stopping FFB Thread...");
        g_running.store(false);
        forceThread.join();
        log.DrainDeferred();  // the loop's last lines before the lines that follow it
        log.LogFile("FFB Thread Stopped.");
    }
    DirectInputFFB::Instance().Shutdown();
    log.Log("Main Loop Ended. Clean Exit.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunApplication(argc, argv);
    } catch (const std::exception& e) {
        Logger::Instance().LogFile("Fatal exception: %s", e.what());
    } catch (...) {
        Logger::Instance().LogFile("Fatal unknown exception.");
    }
    return 1;
}
