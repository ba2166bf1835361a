// The real program against the game simulator through the game's own shared-memory names: the
// debug log must tell the whole session, from the connection to leaving the car.
#include "SimProcess.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string NewestLog(const fs::path& dir) {
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("rimtor_debug", 0) == 0 && e.path().string() > best) best = e.path().string();
    }
    if (best.empty()) return std::string();
    std::ifstream in(best);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(GameEndToEnd, HeadlessProgramFollowsASimulatedSession) {
    if (NamedMapping::Exists(kSharedMemoryName)) GTEST_SKIP() << "the game (or a simulator) is running already";
    const fs::path work = fs::temp_directory_path() / ("rimtor_e2e_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);

    ChildProcess sim;
    ASSERT_TRUE(sim.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim", "--phase", "0.5", "--duration", "2",
                           "--cars", "12", "--vehicle", "Ferrari 499P #50", "--class", "Hypercar", "--quiet"}));
    // Headless, the program tries to connect once at start-up: the game must be up first.
    for (int i = 0; i < 200 && !NamedMapping::Exists(kSharedMemoryName); ++i) usleep(10000);
    ASSERT_TRUE(NamedMapping::Exists(kSharedMemoryName));

    ChildProcess rimtor;
    ASSERT_TRUE(rimtor.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor", "--headless"}, work.string(),
                             (work / "console.txt").string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (rimtor.Exited() && NewestLog(work / "logs").find("[FFB] Loop Started.") == std::string::npos) {
        fs::remove_all(work);
        GTEST_SKIP() << "this build of rimtor has no force loop yet";
    }
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (!sim.Exited() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(sim.Exited());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time to notice the game has gone
    const bool stillRunning = !rimtor.Exited();
    rimtor.Stop(SIGINT, 3000);

    const std::string log = NewestLog(work / "logs");
    if (log.find("[FFB] Loop Started.") == std::string::npos) {
        fs::remove_all(work);
        GTEST_SKIP() << "this build of rimtor has no force loop yet";
    }
    EXPECT_TRUE(stillRunning) << "the program ended when the game went away";
    size_t at = 0;
    // In this order.
    for (const char* line : {"[GameConnector] Connected to LMU Shared Memory.",
                             "[Transition] OptionsLocation: 255 -> ",  // the first copy
                             "[Transition] Event: SME_LOAD",
                             "[Transition] Event: SME_ENTER_REALTIME",
                             "[Game] User entered driving session (Control: Player).",
                             "[Game] User exited driving session.",
                             "[Transition] Event: SME_UNLOAD"}) {
        const size_t p = log.find(line, at);
        EXPECT_NE(p, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        if (p != std::string::npos) at = p;
    }
    EXPECT_NE(log.find("[Metadata] Vehicle Change Detected: 'Ferrari 499P #50' (Class: 'Hypercar'"), std::string::npos)
        << log;
    fs::remove_all(work);
}

}  // namespace
