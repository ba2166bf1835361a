// The connector against the real simulator process through real shared memory.
#include "FakeGame.h"
#include "SimProcess.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kSim = std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim";

bool Contains(const std::vector<std::string>& lines, const std::string& what) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

bool WaitConnect(GameConnector& c, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (c.Connect()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool ObjectsGone(const GameObjectNames& n) {
    return !NamedMapping::Exists(n.data) && !NamedMapping::Exists(n.lockData) &&
           !std::filesystem::exists("/dev/shm/sem." + n.lockEvent);
}

TEST(GameWithSimulator, SessionTransitionsAndTheGameGoing) {
    const std::string suffix = UniqueSuffix("sim");
    const GameObjectNames names = GameObjectNames::WithSuffix(suffix);
    ChildProcess sim;
    ASSERT_TRUE(sim.Start({kSim, "--name-suffix", suffix, "--phase", "0.25", "--duration", "1.0", "--cars", "8",
                           "--player-index", "5", "--vehicle", "Porsche 963 #6", "--class", "Hypercar", "--quiet"}));

    GameConnector c(names);
    std::vector<std::string> lines;
    c.SetTransitionSink([&](const char* l) { lines.emplace_back(l); });
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));

    bool sawDriving = false, sawFreshTorque = false;
    float lastTorque = 0.0f;
    int copies = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (c.IsConnected() && Clock::now() < until) {
        if (c.CopyTelemetry(*dst)) {
            sawDriving = sawDriving || (c.PlayerControl() == 0 && c.GamePhase() == 5);
            if (c.GamePhase() != 9) {
                EXPECT_FALSE(c.IsStale(100)) << "only a paused game stands still";
            }
            sawFreshTorque = sawFreshTorque || (dst->mGeneric.mGameFfbTorque != lastTorque && lastTorque != 0.0f);
            lastTorque = dst->mGeneric.mGameFfbTorque;
        }
        ++copies;
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    EXPECT_FALSE(c.IsConnected()) << "the simulator's end was not noticed";
    EXPECT_EQ(c.SkippedCopies(), 0u);
    EXPECT_TRUE(sawDriving);
    EXPECT_TRUE(sawFreshTorque);
    EXPECT_GT(copies, 400);

    for (const char* expected :
         {"[Transition] Event: SME_LOAD", "[Transition] Track: '' -> 'Circuit de la Sarthe'",
          "[Transition] Event: SME_START_SESSION", "[Transition] Vehicle: '' -> 'Porsche 963 #6'",
          "[Transition] Event: SME_ENTER_REALTIME", "[Transition] InRealtime: false -> true",
          "[Transition] GamePhase: 5 -> 9 (Paused)", "[Transition] InRealtime: true -> false",
          "[Diag] De-realtime snapshot: track='Circuit de la Sarthe'", "[Transition] Event: SME_UNLOAD",
          "[Transition] NumVehicles: 8 -> 0"}) {
        EXPECT_TRUE(Contains(lines, expected)) << expected;
    }
    EXPECT_FALSE(c.SessionActive());
    EXPECT_FALSE(c.InRealtime());

    for (int i = 0; i < 100 && !sim.Exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_TRUE(ObjectsGone(names));
}

TEST(GameWithSimulator, HeldTelemetryFlagTurnsStaleAndSigtermCleansUp) {
    const std::string suffix = UniqueSuffix("held");
    const GameObjectNames names = GameObjectNames::WithSuffix(suffix);
    ChildProcess sim;
    ASSERT_TRUE(sim.Start({kSim, "--name-suffix", suffix, "--phase", "0.2", "--duration", "0", "--cars", "3",
                           "--hold-telemetry-flag", "--quiet"}));
    GameConnector c(names);
    c.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));

    auto until = Clock::now() + std::chrono::seconds(5);
    while (!c.InRealtime() && Clock::now() < until) {
        c.CopyTelemetry(*dst);
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    ASSERT_TRUE(c.InRealtime());
    ASSERT_TRUE(dst->mPlayerHasVehicle);  // the car was seen before the flag stopped
    until = Clock::now() + std::chrono::milliseconds(400);
    while (!c.IsStale(100) && Clock::now() < until) {
        c.CopyTelemetry(*dst);
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    EXPECT_TRUE(c.IsStale(100));
    EXPECT_TRUE(c.IsConnected());

    sim.Stop(SIGTERM, 3000);
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_TRUE(ObjectsGone(names));
    EXPECT_FALSE(c.IsConnected());
}

}  // namespace

TEST(GameWithSimulator, LockWordLeftBusyByAKilledRunIsFreedByTheNextRun) {
    const std::string suffix = UniqueSuffix("killed");
    const GameObjectNames names = GameObjectNames::WithSuffix(suffix);
    {
        // What a run killed inside its write leaves: the lock objects, with the word busy.
        SharedMemoryLock left;
        ASSERT_TRUE(left.Open(names.lockData, names.lockEvent));
        left.data->mBusy = 1;
    }
    const std::string out = (std::filesystem::temp_directory_path() / (suffix + ".out")).string();
    ChildProcess sim;
    ASSERT_TRUE(sim.Start({kSim, "--name-suffix", suffix, "--phase", "0.1", "--duration", "0.5", "--cars", "3"}, "",
                          out));
    GameConnector c(names);
    c.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    bool sawRealtime = false;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (c.IsConnected() && Clock::now() < until) {
        sawRealtime = c.CopyTelemetry(*dst) || sawRealtime;
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    for (int i = 0; i < 200 && !sim.Exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_TRUE(sawRealtime);
    const std::string text = ReadTextFile(out);
    EXPECT_NE(text.find("was left busy by a killed earlier run; freeing it"), std::string::npos) << text;
    EXPECT_NE(text.find(", 0 given up for the lock"), std::string::npos) << text;
    NamedMapping::Unlink(names.lockData);  // not the simulator's to remove: it found them
    NamedEvent::Unlink(names.lockEvent);
    std::filesystem::remove(out);
}
