#include "app/App.h"

#include "app/AppObjects.h"
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/ThreadName.h"
#include "base/Version.h"
#include "core/ButtonHotkeys.h"
#include "core/CommandLine.h"
#include "core/DriverStatus.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "core/MemoryLock.h"
#include "core/ProcessSignals.h"
#include "core/RealtimePriority.h"
#include "core/WheelTestCommand.h"
#include "core/WheelbaseOffer.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/ExecutableDirectory.h"
#include "gui/GuiFrame.h"
#include "gui/GuiLayer.h"
#include "gui/LogAnalyzerLauncher.h"
#include "io/ButtonReader.h"
#include "io/DeviceDirectory.h"
#include "io/DirectInputFFB.h"
#include "io/WheelTrace.h"
#include "logging/LogDrainThread.h"
#include "logging/LogRotation.h"
#include "logging/LogSink.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace {

// The window draws at about 60 frames a second. Without one this thread only watches for a car
// change, the status lines and the end of the run: ten times a second is soon enough for those,
// and each wake-up is CPU the driver pays for.
constexpr int64_t kMainLoopPeriodNs = 16LL * 1000000LL;
constexpr int64_t kHeadlessLoopPeriodNs = 100LL * 1000000LL;

// Help, version and a mistyped option are answered before anything is opened or written; the
// exit code then, nothing for a run.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
    const CommandLineCheck command = CheckCommandLine(argc, argv);
    switch (command.action) {
        case CommandLineAction::Help: std::fputs(HelpText().c_str(), stdout); return 0;
        case CommandLineAction::Version: std::fputs(VersionText().c_str(), stdout); return 0;
        case CommandLineAction::ListWheels: std::fputs(PlatformWheelList().c_str(), stdout); return 0;
        case CommandLineAction::Error:
            std::fprintf(stderr, "rimtor: %s\nTry 'rimtor --help' for the options.\n", command.message.c_str());
            return kExitUsage;
        case CommandLineAction::Run: break;
    }
    return std::nullopt;
}

// Opens this run's debug log in `directory` and removes the oldest beyond the number kept.
void InitDebugLog(Logger& log, const std::string& directory) {
    log.Init("rimtor_debug.log", directory, true);
    if (!log.IsOpen()) return;
    const std::string current = std::filesystem::path(log.Path()).filename().string();
    const size_t removed = PruneDebugLogs(directory, kDebugLogsKept, current);
    if (removed > 0)
        log.LogFile("[Info] Removed %zu old debug log(s), keeping the newest %zu", removed, kDebugLogsKept);
}

// Chooses where this run keeps its files and opens the debug log there.
void PlaceFilesAndStartLog(AppObjects& app, int argc, char** argv, bool headless) {
    const FilePlaceChoice places = ChooseFilePlaces(argc, argv, ProcessEnvironment());
    app.places = places.places;
    std::string createProblem;
    const bool placesReady = CreateFilePlaces(places.places, createProblem);
    app.config.default_path = places.places.configFile;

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
}

// config.ini and the presets list into the configuration and the window's record.
void LoadConfiguration(AppObjects& app, bool headless) {
    Preset defaults;
    defaults.Apply(app.settings);
    Config& config = app.config;
    config.Load(app.settings, config.default_path);
    // Before any wheel is selected, so that its first line names the rate it gets; the force
    // loop passes on later changes.
    app.wheels->UseWheelSettings(static_cast<int>(app.settings.wheel_update_rate), app.settings.wheel_write_gain);
    // Loaded now, in both modes, so that no save ever writes a presets list it never read; its
    // corrections join the top section's below.
    config.LoadPresets();
    // The window shows these in a notice; without one they go to the console.
    if (headless && !config.LoadCorrections().empty()) {
        std::fprintf(stderr, "[Config] %s: %zu setting(s) corrected on load:\n", config.default_path.c_str(),
                     config.LoadCorrections().size());
        for (const LoadCorrection& c : config.LoadCorrections())
            std::fprintf(stderr, "  %s\n", Config::DescribeCorrection(c).c_str());
    }
}

// The window's side of the channels to the force loop, published once per main-loop turn.
class SettingsPublisher {
public:
    explicit SettingsPublisher(AppObjects& app) : m_app(app), m_logSwitch(app.logRequests) {}
    void Publish() {
        // The loop gets the telemetry log folder resolved against where this run keeps its files.
        m_app.settingsChannel.Publish(
            PublishedSettings::From(m_app.settings, m_app.places.LogDirectory(m_app.config.log_path)));
        m_logSwitch.Follow(m_app.config.auto_start_logging);
    }

private:
    AppObjects& m_app;
    LogSwitchSender m_logSwitch;
};

// The window, or without one the remembered wheel. False when the window was asked for and could
// not be opened: running on would leave nothing to pick a wheel with.
bool OpenWindowAndWheel(const WindowParts& parts, bool headless, bool& wheelSelected) {
    Logger& log = Logger::Instance();
    if (headless) {
        log.Log("Running in HEADLESS mode.");
        parts.wheel.Init(nullptr);
        // Nothing else would ever pick the wheel without a window: take the remembered one now.
        wheelSelected = parts.wheel.SelectDeviceByGuidString(parts.config.last_device_guid);
        LogWheelbaseOffer(parts.wheel.SelectedDevice(), parts.config.wheelbase_answers,
                          parts.settings.wheelbase_max_nm);
        return true;
    }
    if (!GuiLayer::Init(parts)) {
        log.Log("Failed to initialize GUI.");
        const char* why =
            "Rimtor could not open its window (no display?). To run without a window, "
            "start it with --headless.";
        log.LogFile("[Error] %s", why);
        std::fprintf(stderr, "rimtor: %s\n", why);
        return false;
    }
    parts.wheel.Init(GuiLayer::WindowHandle());
    return true;
}

// The main thread's turns until the run ends: the window's frame, the status lines, the preset
// follower, the settings for the loop and a save asked for.
void RunMainLoop(AppObjects& app, SettingsPublisher& publisher, StatusWatch& status, ButtonReader& buttonReader,
                 bool headless) {
    Logger::Instance().LogFile("[GUI] Main Loop Started.");
    while (g_running.load()) {
        status.Tick(rclock::SteadyNowNs());
        GuiLayer::Render();
        // A new car's bound preset, in both modes; the loop only announced the change.
        app.follower.Poll(app.carChanges, app.settings);
        buttonReader.Follow(WheelForButtons(app.config.last_device_guid));
        app.buttonHotkeys.Poll(buttonReader, app.settings, app.telemetry, rclock::SteadyNowNs());
        // What the frame and the follower changed acts on the loop's next physics tick.
        publisher.Publish();
        if (app.config.TakeSaveRequest()) app.config.Save(app.settings, app.config.default_path);
        rclock::SleepUntilNs(rclock::SteadyNowNs() + (headless ? kHeadlessLoopPeriodNs : kMainLoopPeriodNs));
    }
}

// The force loop on a thread of its own, from the first tick to the end of the run.
class ForceThread {
public:
    ForceThread(AppObjects& app, bool noRealtime)
        : m_loop({app.game, *app.wheels, m_clock, app.engine, m_log, app.telemetry, app.settingsChannel,
                  app.logRequests, &app.carChanges, &app.wheelTest, &app.rates}),
          m_thread([this, noRealtime] {
              NameThisThread("rimtor-ffb");
              Logger::DeferThisThread();  // the 1 kHz thread never waits for the log file
              rtprio::RaiseLoopThreadPriority(noRealtime);
              memlock::LockLoopThreadMemory();
              m_loop.Run(g_running);
          }) {}

    void Stop() {
        if (!m_thread.joinable()) return;
        Logger& log = Logger::Instance();
        log.LogFile("Stopping FFB Thread...");
        g_running.store(false);
        m_thread.join();
        log.DrainDeferred();  // the loop's last lines before the lines that follow it
        log.LogFile("FFB Thread Stopped.");
    }
    ~ForceThread() { Stop(); }

private:
    SystemLoopClock m_clock;
    LoggerSink m_log;
    ForceLoop m_loop;
    std::thread m_thread;
};

// `rimtor --test-wheel`: the push through the running force loop, its answer on the console; the
// exit code.
int RunWheelTest(WheelTestLink& link, bool wheelSelected) {
    WheelTestClient client(link);
    const WheelTestOutcome outcome = RunWheelTestCommand(client, wheelSelected, [](int ms) {
        rclock::SleepUntilNs(rclock::SteadyNowNs() + ms * 1000000LL);
    });
    Logger::Instance().LogFile("[Info] Wheel test: %s", outcome.message.c_str());
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    g_running.store(false);  // no main loop: the shutdown follows at once
    return outcome.exitCode;
}

int RunWithObjects(AppObjects& app, int argc, char** argv) {
    // The wheel test runs without a window.
    const bool wheelTest = IsWheelTestRequested(argc, argv);
    const bool headless = IsHeadlessRequested(argc, argv) || wheelTest;
    const std::string gameNameSuffix = OptionValue(argc, argv, "--game-name-suffix");
    InstallStopSignalHandlers();

    PlaceFilesAndStartLog(app, argc, argv, headless);
    Logger& log = Logger::Instance();
    if (!gameNameSuffix.empty()) log.LogFile("Game object names end in '%s'.", gameNameSuffix.c_str());

    LoadConfiguration(app, headless);
    SettingsPublisher publisher(app);
    publisher.Publish();

    const std::string logPath = app.config.log_path;
    if (!logPath.empty() && logPath != "logs") {
        InitDebugLog(log, app.places.LogDirectory(logPath));
        log.LogFile("Logger re-initialized with user path: %s", logPath.c_str());
    }

    GameConnector& game = app.game;
    StatusWatch status(headless, game, *app.wheels, app.config);
    const WindowParts parts{app.config,    app.settings,  app.engine,
                            app.follower,  app.places,    game,
                            *app.wheels,   app.telemetry, app.buttonHotkeys.State(),
                            app.wheelTest, &status,       &app.rates};
    bool wheelSelected = false;
    if (!OpenWindowAndWheel(parts, headless, wheelSelected)) return 1;
    const bool guiUp = !headless;

    // The selected wheel's buttons, on a thread of their own; carried out by the main loop.
    std::unique_ptr<IButtonSource> buttonSource = CreatePlatformButtonSource(guiUp ? GuiLayer::WindowHandle()
                                                                                   : nullptr);
    const ButtonReaderTiming buttonTiming{buttonSource->PreferredWaitMs(), 1000};
    ButtonReader buttonReader(std::move(buttonSource), buttonTiming);
    buttonReader.Start();

    WheelTrace wheelTrace;
    if (const char* tracePath = WheelTracePath(argc, argv)) StartWheelTrace(wheelTrace, *app.wheels, tracePath);

    if (game.CheckLegacyPlugin()) log.LogFile("[Info] Legacy rF2 plugin detected (not a problem for LMU 1.2+)");
    if (!game.Connect()) log.LogFile("Game not running or Shared Memory not ready. Waiting...");

    LogDrainThread logDrain;  // outlives the force thread: its last lines are written too
    ForceThread forceThread(app, IsNoRealtimeRequested(argc, argv));
    const int exitCode = wheelTest ? RunWheelTest(app.wheelTest, wheelSelected) : 0;
    RunMainLoop(app, publisher, status, buttonReader, headless);

    if (!wheelTest) app.config.Save(app.settings, app.config.default_path);  // a test changes no setting
    if (guiUp) {
        log.LogFile("Shutting down GUI...");
        GuiLayer::Shutdown();
    }
    forceThread.Stop();
    buttonReader.Stop();
    app.wheels->Shutdown();
    StopWheelTrace(wheelTrace, *app.wheels);
    log.Log("Main Loop Ended. Clean Exit.");
    return exitCode;
}

}  // namespace

int RunApplication(int argc, char** argv) {
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
    rclock::RaiseTimerResolution();
    // Names of its own for the game's objects (tests and the soak run beside a real game).
    const std::string gameNameSuffix = OptionValue(argc, argv, "--game-name-suffix");
    GameObjectNames gameNames = gameNameSuffix.empty() ? GameObjectNames{}
                                                       : GameObjectNames::WithSuffix(gameNameSuffix);
    // On the heap: the engine and its histories are large for a thread's stack.
    const auto app = std::make_unique<AppObjects>(std::move(gameNames));
    return RunWithObjects(*app, argc, argv);
}
