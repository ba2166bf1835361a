// Entry point: start-up in a fixed order, the main loop, and the shutdown sequence.
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/ThreadName.h"
#include "base/Version.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/AppObjects.h"
#include "core/ButtonHotkeys.h"
#include "core/FilePlaces.h"
#include "core/CommandLine.h"
#include "core/DriverStatus.h"
#include "io/DeviceDirectory.h"
#include "core/ForceLoop.h"
#include "core/WheelbaseOffer.h"
#include "core/WheelTestCommand.h"
#include "core/PublishedSettings.h"
#include "core/LoopClock.h"
#include "core/MemoryLock.h"
#include "core/ProcessSignals.h"
#include "core/RealtimePriority.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/ExecutableDirectory.h"
#include "gui/GuiLayer.h"
#include "gui/LogAnalyzerLauncher.h"
#include "io/ButtonReader.h"
#include "io/DirectInputFFB.h"
#include "io/WheelTrace.h"
#include "logging/LogRotation.h"
#include "logging/LogDrainThread.h"
#include "logging/LogSink.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

namespace {

// The window draws at about 60 frames a second. Without one this thread only watches for a car
// change, the status lines and the end of the run: ten times a second is soon enough for those,
// and each wake-up is CPU the driver pays for.
constexpr int64_t kMainLoopPeriodNs = 16LL * 1000000LL;
constexpr int64_t kHeadlessLoopPeriodNs = 100LL * 1000000LL;

// Opens this run's debug log in `directory` and removes the oldest beyond the number kept.
void InitDebugLog(Logger& log, const std::string& directory) {
    log.Init("rimtor_debug.log", directory, true);
    if (!log.IsOpen()) return;
    const std::string current = std::filesystem::path(log.Path()).filename().string();
    const size_t removed = PruneDebugLogs(directory, kDebugLogsKept, current);
    if (removed > 0) log.LogFile("[Info] Removed %zu old debug log(s), keeping the newest %zu", removed, kDebugLogsKept);
}

int RunApplication(int argc, char** argv) {
    // Help, version and a mistyped option are answered before anything is opened or written.
    const CommandLineCheck command = CheckCommandLine(argc, argv);
    switch (command.action) {
    case CommandLineAction::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case CommandLineAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case CommandLineAction::ListWheels:
        std::fputs(PlatformWheelList().c_str(), stdout);
        return 0;
    case CommandLineAction::Error:
        std::fprintf(stderr, "rimtor: %s\nTry 'rimtor --help' for the options.\n", command.message.c_str());
        return kExitUsage;
    case CommandLineAction::Run:
        break;
    }

    rclock::RaiseTimerResolution();
    // The wheel test runs without a window.
    const bool wheelTest = IsWheelTestRequested(argc, argv);
    const bool headless = IsHeadlessRequested(argc, argv) || wheelTest;
    const std::string gameNameSuffix = OptionValue(argc, argv, "--game-name-suffix");
    if (!gameNameSuffix.empty()) GameConnector::SetInstanceNames(GameObjectNames::WithSuffix(gameNameSuffix));
    InstallStopSignalHandlers();

    const FilePlaceChoice places = ChooseFilePlaces(argc, argv, ProcessEnvironment());
    SetFilePlaces(places.places);
    std::string createProblem;
    const bool placesReady = CreateFilePlaces(places.places, createProblem);
    Config::default_path = places.places.configFile;

    Logger& log = Logger::Instance();
    InitDebugLog(log, places.places.LogDirectory("logs"));
    log.Log("Rimtor - force feedback for Le Mans Ultimate");
    log.LogFile("Application Started. Version: %s", kAppVersion);
    log.LogFile(headless ? "Mode: HEADLESS" : "Mode: GUI");
    if (!places.problem.empty()) log.Log("[Warning] %s; using the working directory.", places.problem.c_str());
    if (!placesReady) log.Log("[Warning] %s", createProblem.c_str());
    log.Log("[Info] Files: %s", places.places.Describe().c_str());
    const std::string toolDir = FindToolDirectory(ExecutableDirectory());
    std::error_code toolError;
    const bool toolFound = std::filesystem::exists(std::filesystem::path(toolDir) / "rimtor_log_analyzer", toolError);
    log.LogFile("[Info] Log analyzer: %s%s", toolDir.c_str(), toolFound ? "" : " (not found)");

    if (!gameNameSuffix.empty()) log.LogFile("Game object names end in '%s'.", gameNameSuffix.c_str());

    FFBEngine& engine = TheEngine();
    // The window and the configuration edit their own record; the loop gets published copies.
    EngineSettings& settings = TheSettings();
    Preset defaults;
    defaults.Apply(settings);
    Config::Load(settings, Config::default_path);
    // Before any wheel is selected, so that its first line names the rate it gets; the force
    // loop passes on later changes.
    DirectInputFFB::Instance().UseWheelSettings(static_cast<int>(settings.wheel_update_rate), settings.wheel_write_gain);
    // Loaded now, in both modes, so that no save ever writes a presets list it never read; its
    // corrections join the top section's below.
    Config::LoadPresets();
    // The window shows these in a notice; without one they go to the console.
    if (headless && !Config::LoadCorrections().empty()) {
        std::fprintf(stderr, "[Config] %s: %zu setting(s) corrected on load:\n", Config::default_path.c_str(),
                     Config::LoadCorrections().size());
        for (const LoadCorrection& c : Config::LoadCorrections())
            std::fprintf(stderr, "  %s\n", Config::DescribeCorrection(c).c_str());
    }
    SettingsChannel settingsChannel;
    LogRequestChannel logRequests;
    LogSwitchSender logSwitch(logRequests);
    auto publishSettings = [&] {
        // The loop gets the telemetry log folder resolved against where this run keeps its files.
        settingsChannel.Publish(PublishedSettings::From(settings, TheFilePlaces().LogDirectory(Config::log_path)));
        logSwitch.Follow(Config::auto_start_logging);
    };
    publishSettings();

    const std::string logPath = Config::log_path;
    if (!logPath.empty() && logPath != "logs") {
        InitDebugLog(log, places.places.LogDirectory(logPath));
        log.LogFile("Logger re-initialized with user path: %s", logPath.c_str());
    }

    bool guiUp = false;
    bool wheelSelected = false;
    if (headless) {
        log.Log("Running in HEADLESS mode.");
        DirectInputFFB::Instance().Init(nullptr);
        // Nothing else would ever pick the wheel without a window: take the remembered one now.
        wheelSelected = DirectInputFFB::Instance().SelectDeviceByGuidString(Config::last_device_guid);
        LogWheelbaseOffer(DirectInputFFB::Instance().SelectedDevice(), settings.wheelbase_max_nm);
    } else {
        guiUp = GuiLayer::Init();
        if (!guiUp) {
            // Running on without a window would leave nothing to pick a wheel with: say so and stop.
            log.Log("Failed to initialize GUI.");
            const char* why = "Rimtor could not open its window (no display?). To run without a window, "
                              "start it with --headless.";
            log.LogFile("[Error] %s", why);
            std::fprintf(stderr, "rimtor: %s\n", why);
            return 1;
        }
        DirectInputFFB::Instance().Init(GuiLayer::WindowHandle());
    }

    // The selected wheel's buttons, on a thread of their own; carried out below, in both modes.
    std::unique_ptr<IButtonSource> buttonSource = CreatePlatformButtonSource(guiUp ? GuiLayer::WindowHandle() : nullptr);
    const ButtonReaderTiming buttonTiming{buttonSource->PreferredWaitMs(), 1000};
    ButtonReader buttonReader(std::move(buttonSource), buttonTiming);
    buttonReader.Start();
    ButtonHotkeys buttonHotkeys;

    WheelTrace wheelTrace;
    if (const char* tracePath = WheelTracePath(argc, argv))
        StartWheelTrace(wheelTrace, DirectInputFFB::Instance(), tracePath);

    GameConnector& game = GameConnector::Instance();
    if (game.CheckLegacyPlugin()) log.LogFile("[Info] Legacy rF2 plugin detected (not a problem for LMU 1.2+)");
    if (!game.Connect()) log.LogFile("Game not running or Shared Memory not ready. Waiting...");

    // The one place that knows which parts make the loop.
    SystemLoopClock loopClock;
    LoggerSink loopLog;
    CarChangeChannel carChanges;
    ForceLoop loop({game, DirectInputFFB::Instance(), loopClock, engine, loopLog, TelemetryLogger::Instance(),
                    settingsChannel, logRequests, &carChanges, &TheWheelTest(), &TheLoopRates()});
    LogDrainThread logDrain;  // outlives the force thread: its last lines are written too
    const bool noRealtime = IsNoRealtimeRequested(argc, argv);
    std::thread forceThread([&loop, noRealtime] {
        NameThisThread("rimtor-ffb");
        Logger::DeferThisThread();  // the 1 kHz thread never waits for the log file
        rtprio::RaiseLoopThreadPriority(noRealtime);
        memlock::LockLoopThreadMemory();
        loop.Run(g_running);
    });

    int exitCode = 0;
    if (wheelTest) {
        WheelTestClient client(TheWheelTest());
        const WheelTestOutcome outcome = RunWheelTestCommand(
            client, wheelSelected, [](int ms) { rclock::SleepUntilNs(rclock::SteadyNowNs() + ms * 1000000LL); });
        log.LogFile("[Info] Wheel test: %s", outcome.message.c_str());
        std::fprintf(stderr, "%s\n", outcome.message.c_str());
        exitCode = outcome.exitCode;
        g_running.store(false);  // no main loop: the shutdown below follows at once
    }

    StatusWatch status(headless);
    SetStatusWatch(&status);
    log.LogFile("[GUI] Main Loop Started.");
    while (g_running.load()) {
        status.Tick(rclock::SteadyNowNs());
        GuiLayer::Render();
        // A new car's bound preset, in both modes; the loop only announced the change.
        ThePresetFollower().Poll(carChanges, settings);
        buttonReader.Follow(WheelForButtons(Config::last_device_guid));
        buttonHotkeys.Poll(buttonReader, settings, TelemetryLogger::Instance(), rclock::SteadyNowNs());
        // What the frame and the follower changed acts on the loop's next physics tick.
        publishSettings();
        if (g_config_save_requested.exchange(false)) Config::Save(settings, Config::default_path);
        rclock::SleepUntilNs(rclock::SteadyNowNs() + (headless ? kHeadlessLoopPeriodNs : kMainLoopPeriodNs));
    }

    if (!wheelTest) Config::Save(settings, Config::default_path);  // a test changes no setting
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
    SetStatusWatch(nullptr);
    buttonReader.Stop();
    DirectInputFFB::Instance().Shutdown();
    StopWheelTrace(wheelTrace, DirectInputFFB::Instance());
    log.Log("Main Loop Ended. Clean Exit.");
    return exitCode;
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
