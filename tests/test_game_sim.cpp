// The connector against the real simulator process through real shared memory.
#include "FakeGame.h"
#include "SimProcess.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The build passes the binary directory in as a string literal, so the test starts the simulator
// of its own build whatever the working directory is.
const std::string kSim = std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim";

// Matches a substring, not the whole line, so an expected text may be just the stable start of a
// longer line, as with the De-realtime snapshot below.
bool Contains(const std::vector<std::string>& lines, const std::string& what) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

// The simulator needs a moment after its start to create its objects, so a failed attempt is
// repeated after 5 ms until the deadline. The clock is read before each attempt: with ms = 0 no
// attempt is made and the result is false.
bool WaitConnect(GameConnector& c, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (c.Connect()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// True once all three objects are gone. The event is looked up as a file because Linux keeps a
// named POSIX semaphore as /dev/shm/sem.<name>.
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
    // Builds a string from each line, so the text outlives the call and can be searched after the
    // loop.
    c.SetTransitionSink([&](const char* l) { lines.emplace_back(l); });
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));

    bool sawDriving = false, sawFreshTorque = false;
    float lastTorque = 0.0f;
    int copies = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    // Ends when the connector notices that the simulator is gone; the 10 s limit turns a missed
    // end into a failed check below instead of a hang.
    while (c.IsConnected() && Clock::now() < until) {
        if (c.CopyTelemetry(*dst)) {
            sawDriving = sawDriving || (c.PlayerControl() == 0 && c.GamePhase() == 5);
            // Phase 9 is the pause, in which the data rightly stands still. In the other phases a
            // successful copy must leave data no older than 100 ms.
            if (c.GamePhase() != 9) {
                EXPECT_FALSE(c.IsStale(100)) << "only a paused game stands still";
            }
            // Demands a change away from a torque that was already non-zero. The step from the
            // zeroed start to the first value does not count: 0 to 0.2 is ignored, 0.2 to 0.21 is
            // accepted. The comparison has to come before lastTorque is overwritten.
            sawFreshTorque = sawFreshTorque || (dst->mGeneric.mGameFfbTorque != lastTorque && lastTorque != 0.0f);
            lastTorque = dst->mGeneric.mGameFfbTorque;
        }
        // Counts passes of the loop, including those whose copy returned false.
        ++copies;
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    EXPECT_FALSE(c.IsConnected()) << "the simulator's end was not noticed";
    EXPECT_EQ(c.SkippedCopies(), 0u);
    EXPECT_TRUE(sawDriving);
    EXPECT_TRUE(sawFreshTorque);
    // Each pass sleeps at least 2.5 ms, so more than 400 passes mean the connection held for over
    // 1 s and did not end early.
    EXPECT_GT(copies, 400);

    // Checks that each line was reported at some point; their order and number are not checked.
    for (const char* expected :
         {"[Transition] Event: SME_LOAD", "[Transition] Track: '' -> 'Circuit de la Sarthe'",
          "[Transition] Event: SME_START_SESSION", "[Transition] Vehicle: '' -> 'Porsche 963 #6'",
          "[Transition] Event: SME_ENTER_REALTIME", "[Transition] InRealtime: false -> true",
          "[Transition] GamePhase: 5 -> 9 (Paused)", "[Transition] InRealtime: true -> false",
          "[Diag] De-realtime snapshot: track='Circuit de la Sarthe'", "[Transition] Event: SME_UNLOAD",
          "[Transition] NumVehicles: 8 -> 0"}) {
        EXPECT_TRUE(Contains(lines, expected)) << expected;
    }
    // The connection is gone by now, so these two show that no session state is left standing
    // after it.
    EXPECT_FALSE(c.SessionActive());
    EXPECT_FALSE(c.InRealtime());

    // The connector can notice the end before the process has exited, so give it up to 1 s (100
    // times 10 ms). The exit code and the removed objects are checked after that.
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
    // Copies have to go on while waiting, since the realtime state is learned from the copied
    // data.
    while (!c.InRealtime() && Clock::now() < until) {
        c.CopyTelemetry(*dst);
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    ASSERT_TRUE(c.InRealtime());
    ASSERT_TRUE(dst->mPlayerHasVehicle);  // the car was seen before the flag stopped
    // The 100 ms staleness limit has to be reached within 400 ms. Copying goes on meanwhile, so
    // the data turns stale because nothing new arrives, not because nobody reads.
    until = Clock::now() + std::chrono::milliseconds(400);
    while (!c.IsStale(100) && Clock::now() < until) {
        c.CopyTelemetry(*dst);
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    EXPECT_TRUE(c.IsStale(100));
    // Stale data alone must not drop the connection: the objects still exist and the process still
    // runs.
    EXPECT_TRUE(c.IsConnected());

    sim.Stop(SIGTERM, 3000);
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_TRUE(ObjectsGone(names));
    // Noticed at the next presence check, a few tens of milliseconds at most.
    until = Clock::now() + std::chrono::milliseconds(200);
    while (c.IsConnected() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(c.IsConnected());
}

TEST(GameWithSimulator, TorqueStepsAreStampedOnceTheDataCarriesThem) {
    // What the latency benchmark relies on: every stamp names a level that a reader already finds
    // on both torque channels, game FFB the shaft torque / 25.
    const std::string suffix = UniqueSuffix("steps");
    const GameObjectNames names = GameObjectNames::WithSuffix(suffix);
    const std::string stamps = (std::filesystem::temp_directory_path() / ("rimtor_steps_" + suffix)).string();
    // A leftover file would be read as stamps of this run before the simulator has written its
    // own.
    std::filesystem::remove(stamps);
    ChildProcess sim;
    ASSERT_TRUE(sim.Start({kSim, "--name-suffix", suffix, "--phase", "0.1", "--duration", "1.3", "--cars", "3",
                           "--torque-steps", stamps, "--quiet"}));
    GameConnector c(names);
    c.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));

    size_t checked = 0, seenStamps = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!sim.Exited() && Clock::now() < until) {
        std::vector<double> levels;
        {
            // Opened afresh on each pass and read from the start. While the file does not exist
            // yet the loop reads nothing and levels stays empty.
            std::ifstream in(stamps);
            long long ns;
            double shaft, game;
            while (in >> ns >> shaft >> game) levels.push_back(shaft);
        }
        // If several stamps arrived since the last pass, just the newest is compared, because the
        // data no longer holds the earlier levels.
        if (levels.size() > seenStamps) {
            // A stamp just appeared: the data must already hold its level.
            const double level = levels.back();
            seenStamps = levels.size();
            // The stamp is read before the data is copied, and that order is the test: a stamp
            // written ahead of its data would show the old level here. A failed copy is not
            // repeated for this stamp, as seenStamps has already moved on.
            if (c.CopyTelemetry(*dst)) {
                EXPECT_DOUBLE_EQ(dst->mVehicleTelemetry[0].mSteeringShaftTorque, level) << seenStamps;
                // For a shaft torque of 10 the game channel must read 10 / 25 = 0.4, compared as
                // float because that channel is a float.
                EXPECT_FLOAT_EQ(dst->mGeneric.mGameFfbTorque, static_cast<float>(level / 25.0)) << seenStamps;
                ++checked;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(sim.ExitCode(), 0);
    std::vector<double> levels;
    std::vector<long long> times;
    {
        // Reads the file once more after the exit, so that stamps written after the loop's last
        // pass are included.
        std::ifstream in(stamps);
        long long ns;
        double shaft, game;
        while (in >> ns >> shaft >> game) times.push_back(ns), levels.push_back(shaft);
    }
    std::filesystem::remove(stamps);
    // Four levels make one full cycle, so each entry of the table below is met at least once.
    ASSERT_GE(levels.size(), 4u);
    const double cycle[] = {0.0, 10.0, 0.0, -10.0};
    for (size_t i = 0; i < levels.size(); ++i) {
        // The pattern repeats every four stamps: stamp 5 is compared with cycle[1], which is 10.
        EXPECT_EQ(levels[i], cycle[i % 4]) << i;
        // The first stamp has no predecessor. The stamps are in nanoseconds, so dividing by 1e6
        // gives milliseconds: steps must lie 280 to 320 ms apart.
        if (i) {
            EXPECT_NEAR((times[i] - times[i - 1]) / 1e6, 300.0, 20.0) << i;
        }
    }
    // The live comparison can miss stamps, so two are enough here; the file itself was checked in
    // full above.
    EXPECT_GE(checked, 2u);
}

// The latency benchmark's sine: both torque channels swing through +-10 Nm (game FFB / 25) and no
// step is stamped; a frequency out of range, or a sine without the step mode, is refused.
TEST(GameWithSimulator, TorqueSineSwingsBothChannels) {
    const std::string suffix = UniqueSuffix("sine");
    const std::string stamps = (std::filesystem::temp_directory_path() / ("rimtor_sine_" + suffix)).string();
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{kSim, "--torque-sine", "500", "--torque-steps", stamps},
          std::vector<std::string>{kSim, "--torque-sine", "20"}}) {
        ChildProcess refused;
        // Starting the process succeeds even for bad arguments; the refusal shows in its exit
        // code.
        ASSERT_TRUE(refused.Start(bad));
        while (!refused.Exited()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // bad[2] is the frequency in both argument lists, which tells the two cases apart in a
        // failure message.
        EXPECT_NE(refused.ExitCode(), 0) << bad[2];
    }
    // Clears whatever a refused run may have left, so the size check at the end concerns the
    // accepted run alone.
    std::filesystem::remove(stamps);
    ChildProcess sim;
    ASSERT_TRUE(sim.Start({kSim, "--name-suffix", suffix, "--phase", "0.1", "--duration", "0.8", "--cars", "1",
                           "--torque-steps", stamps, "--torque-sine", "20", "--quiet"}));
    GameConnector c(GameObjectNames::WithSuffix(suffix));
    c.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    // Starting from zero does not distort the extremes, because the sine swings to both sides of
    // it.
    float lo = 0.0f, hi = 0.0f;
    double shaftLo = 0.0, shaftHi = 0.0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!sim.Exited() && Clock::now() < until) {
        if (c.CopyTelemetry(*dst)) {
            lo = std::min(lo, dst->mGeneric.mGameFfbTorque);
            hi = std::max(hi, dst->mGeneric.mGameFfbTorque);
            shaftLo = std::min(shaftLo, dst->mVehicleTelemetry[0].mSteeringShaftTorque);
            shaftHi = std::max(shaftHi, dst->mVehicleTelemetry[0].mSteeringShaftTorque);
        }
        // At 20 Hz a period lasts 50 ms, so sampling about every 300 microseconds lands close to
        // the peaks.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(sim.ExitCode(), 0);
    // 10 Nm / 25 = 0.4, and the tolerance of 0.02 corresponds to the 0.5 Nm allowed on the shaft
    // channel.
    EXPECT_NEAR(hi, 0.4f, 0.02f);
    EXPECT_NEAR(lo, -0.4f, 0.02f);
    EXPECT_NEAR(shaftHi, 10.0, 0.5);
    EXPECT_NEAR(shaftLo, -10.0, 0.5);
    // The file must exist and be empty: file_size throws for a missing file.
    EXPECT_EQ(std::filesystem::file_size(stamps), 0u);
    std::filesystem::remove(stamps);
}

}  // namespace

TEST(GameWithSimulator, LockWordLeftBusyByAKilledRunIsFreedByTheNextRun) {
    const std::string suffix = UniqueSuffix("killed");
    const GameObjectNames names = GameObjectNames::WithSuffix(suffix);
    {
        // What a run killed inside its write leaves: the lock objects, with the word busy.
        SharedMemoryLock left;
        ASSERT_TRUE(left.Open(names.lockData, names.lockEvent));
        // Nobody is left to release this word. The names outlive the scope because nothing here
        // unlinks them, so the simulator finds the lock busy.
        left.data->mBusy = 1;
    }
    const std::string out = (std::filesystem::temp_directory_path() / (suffix + ".out")).string();
    ChildProcess sim;
    // Runs without --quiet, unlike the other runs, because its printed output is captured in a
    // file and searched below.
    ASSERT_TRUE(
        sim.Start({kSim, "--name-suffix", suffix, "--phase", "0.1", "--duration", "0.5", "--cars", "3"}, "", out));
    GameConnector c(names);
    c.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(WaitConnect(c, 3000));
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    bool sawRealtime = false;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (c.IsConnected() && Clock::now() < until) {
        // The copy stands on the left of the || so that it runs on each pass; the other way round,
        // copying would stop after the first success.
        sawRealtime = c.CopyTelemetry(*dst) || sawRealtime;
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    for (int i = 0; i < 200 && !sim.Exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_TRUE(sawRealtime);
    // Read after the exit, when the output is complete.
    const std::string text = ReadTextFile(out);
    EXPECT_NE(text.find("was left busy by a killed earlier run; freeing it"), std::string::npos) << text;
    EXPECT_NE(text.find(", 0 given up for the lock"), std::string::npos) << text;
    NamedMapping::Unlink(names.lockData);  // not the simulator's to remove: it found them
    NamedEvent::Unlink(names.lockEvent);
    std::filesystem::remove(out);
}
