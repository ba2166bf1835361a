// The real program against the game simulator through names of the run's own: the
// debug log must tell the whole session, from the connection to leaving the car, with the wheel,
// the game's REST answers, the telemetry log and the configuration all in play.
#include "SimProcess.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"
#include "support/TestRestServer.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kVirtualWheelGuid = "{52494D54-5649-5254-5748-45454C000001}";
constexpr int kGameRestPort = 6397;  // where the game answers; the manufacturer request uses it

fs::path Newest(const fs::path& dir, const std::string& prefix) {
    fs::path best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path() > best) best = e.path();
    }
    return best;
}

std::string RunAndCapture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof(buf), p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The lines must appear in this order.
void ExpectInOrder(const std::string& log, std::initializer_list<std::string> lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t p = log.find(line, at);
        EXPECT_NE(p, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        if (p != std::string::npos) at = p;
    }
}

TEST(GameEndToEnd, HeadlessProgramFollowsASimulatedSession) {
    // Names of this run's own: a game or another test beside it is never met.
    const std::string suffix = "_e2e_" + std::to_string(::getpid());
    const std::string dataName = std::string(kSharedMemoryName) + suffix;
    const fs::path work = fs::temp_directory_path() / ("rimtor_e2e_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    {
        std::ofstream ini(work / "config.ini");
        ini << "last_device_guid=" << kVirtualWheelGuid << "\n"
            << "auto_start_logging=1\nlog_path=logs/\n"
            << "rest_api_fallback_enabled=1\nrest_api_port=" << kGameRestPort << "\n"
            << "gain=0.8\n"
            << "[Presets]\n[Preset:My Endurance]\ngain=0.65\nundersteer=0.4\n";
    }

    // The game's REST API: a busy port (another program on it) only costs the REST checks.
    TestRestServer rest(kGameRestPort);
    rest.SetBody("/rest/race/car", R"({"entries":[{"desc":"Ferrari 499P #50","manufacturer":"Ferrari"}]})");
    rest.SetBody("/rest/garage/getPlayerGarageData",
                 R"({"settings":{"VM_STEER_LOCK":{"key":"VM_STEER_LOCK","stringValue":"540 deg","value":12}}})");

    ChildProcess sim;
    ASSERT_TRUE(sim.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim", "--phase", "0.5", "--duration", "2",
                           "--cars", "12", "--vehicle", "Ferrari 499P #50", "--class", "Hypercar", "--steering-range",
                           "0", "--quiet", "--name-suffix", suffix}));
    // The game first, so that the program sees the session from its first menu on.
    for (int i = 0; i < 200 && !NamedMapping::Exists(dataName); ++i) usleep(10000);
    ASSERT_TRUE(NamedMapping::Exists(dataName));

    ChildProcess rimtor;
    ASSERT_TRUE(rimtor.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor", "--headless", "--game-name-suffix", suffix,
                              "--wheel-trace", "wheel.trace"},
                             work.string(), (work / "console.txt").string()));
    auto until = Clock::now() + std::chrono::seconds(15);
    while (!sim.Exited() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(sim.Exited());

    // A second, short game after the first has gone: found again without a restart.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ChildProcess sim2;
    ASSERT_TRUE(sim2.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim", "--phase", "0.2", "--duration", "2.5",
                            "--vehicle", "Porsche 963 #6", "--class", "Hypercar", "--quiet", "--name-suffix", suffix}));
    until = Clock::now() + std::chrono::seconds(15);
    while (!sim2.Exited() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(sim2.Exited());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time to notice the game has gone
    const bool stillRunning = !rimtor.Exited();
    rimtor.Stop(SIGINT, 3000);
    EXPECT_TRUE(stillRunning) << "the program ended when the game went away";
    EXPECT_EQ(rimtor.ExitCode(), 0) << ReadTextFile(work / "console.txt");

    const std::string log = ReadTextFile(Newest(work / "logs", "rimtor_debug"));
    ExpectInOrder(log, {"[DI] SUCCESS: Physical Device fully initialized and FFB Effect created.",
                        "[GameConnector] Connected to LMU Shared Memory.",
                        "[GameConnector] Reading a shared-memory file (/dev/shm/" + dataName + ").",  // as named
                        "[Transition] OptionsLocation: 255 -> ",                                      // the first copy
                        "[Transition] Event: SME_LOAD", "[Transition] Event: SME_ENTER_REALTIME",
                        "[Game] User entered driving session (Control: Player).", "[Game] User exited driving session.",
                        "[Transition] Event: SME_UNLOAD",
                        "[GameConnector] Disconnected: the game's data object was removed or replaced",
                        "[Game] Game exited: the game's data object was removed or replaced. Waiting for it;",
                        "[GameConnector] Connected to LMU Shared Memory.",
                        "[Metadata] Vehicle Change Detected: 'Porsche 963 #6'",
                        "[Game] User entered driving session (Control: Player).",
                        "[GameConnector] Disconnected: the game's data object was removed or replaced",
                        "[Game] Game exited: the game's data object was removed or replaced. Waiting for it;",
                        "Main Loop Ended. Clean Exit."});
    // The virtual wheel's trace holds the drive's commands, in time order.
    {
        std::ifstream trace(work / "wheel.trace");
        long long ns = 0, lastNs = 0;
        int magnitude = 0, lines = 0, pushed = 0;
        bool ordered = true;
        while (trace >> ns >> magnitude) {
            ++lines;
            if (magnitude != 0) ++pushed;
            ordered = ordered && ns >= lastNs;
            lastNs = ns;
        }
        EXPECT_GT(pushed, 100) << lines << " lines";
        EXPECT_TRUE(ordered);
        EXPECT_NE(log.find("Wheel trace: wheel.trace"), std::string::npos);
    }
    // Whatever the machine allows, the loop thread says once which priority it runs at.
    ExpectInOrder(log, {"[FFB] Loop thread: ", "[FFB] Loop Started."});
    // The headless console shows the same line, once per change.
    const std::string console = ReadTextFile(work / "console.txt");
    const std::string exited = "[Game] Game exited: the game's data object was removed or replaced. Waiting for it;";
    size_t count = 0;
    for (size_t at = console.find(exited); at != std::string::npos; at = console.find(exited, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << console;
    EXPECT_NE(log.find("[Metadata] Vehicle Change Detected: 'Ferrari 499P #50' (Class: 'Hypercar'"), std::string::npos)
        << log;
    if (rest.Listening()) {
        ExpectInOrder(log, {"RestApiProvider: Identified manufacturer from REST API: Ferrari",
                            "RestApiProvider: Retrieved steering range: 540.0 deg",
                            "[FFB] Invalid Shared Memory Steering Range. Using REST API fallback: 540.0 deg"});
    }

    // The telemetry log was armed at start-up: it must hold the drive, readable by the analyzer.
    const fs::path telemetry = Newest(work / "logs", "rimtor_log_");
    ASSERT_FALSE(telemetry.empty()) << log;
    const std::string info = RunAndCapture("PYTHONPATH=" + std::string(RIMTOR_SOURCE_DIR) +
                                           "/tools /usr/bin/python3 -m rimtor_log_analyzer.cli info '" +
                                           telemetry.string() + "' 2>&1");
    int frames = 0;
    const size_t at = info.find("Frames: ");
    if (at != std::string::npos) frames = std::atoi(info.c_str() + at + 8);
    EXPECT_GT(frames, 100) << info;  // a few hundred at 400 Hz over the drive

    // The configuration was written back at exit in full, the user's preset kept.
    const std::string ini = ReadTextFile(work / "config.ini");
    const size_t preset = ini.find("[Preset:My Endurance]");
    ASSERT_NE(preset, std::string::npos) << ini;
    EXPECT_NE(ini.find("\ngain=0.8\n"), std::string::npos) << ini;           // the live setting
    EXPECT_NE(ini.find("\ngain=0.65\n", preset), std::string::npos) << ini;  // the preset's own
    EXPECT_NE(ini.find("ini_version="), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("last_device_guid=") + kVirtualWheelGuid), std::string::npos) << ini;
    fs::remove_all(work);
}

}  // namespace
