// The force loop in its low-latency mode, on a fake clock against a game that writes at 400 Hz
// at a fraction of a millisecond from the loop's ticks: how soon a torque step reaches the wheel
// in each mode, and that the mode keeps what the loop does around the force (the ease-in when
// data returns, the telemetry-log switch, a change of mode while driving).
#include "engine_fixture.h"
#include "fakes/FakeTelemetrySource.h"
#include "support/LoopRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kWriteNs = 2500000;  // the game's 400 Hz

// A game writing its FFB torque every 2.5 ms and the player's telemetry every fourth write,
// `offsetNs` after the loop's millisecond; each loop tick sees every write made up to its time.
class FramedGame {
public:
    FramedGame(int64_t offsetNs, bool lowLatency) : game(now), nextWriteNs(now + offsetNs) {
        SharedDataBlock& b = game.Block();
        game.SeatPlayer("Test Car #1", "Hypercar");
        b.mVehicleTelemetry[0] = engine_test::MovingCar();
        game.inRealtime = true;
        FFBEngine& e = *rig.engine;
        engine_test::BaseTorqueOnly(e);
        e.SettingsForTest().torque_source = 1;
        e.SettingsForTest().low_latency = lowLatency;
        rig.loop.StartCounters(now);
    }

    // `ms` loop ticks.
    void Run(int ms) {
        for (int i = 0; i < ms; ++i) {
            now += kMs;
            while (nextWriteNs <= now) Write();
            rig.loop.Tick(now);
        }
    }
    // Ticks until the next write has been made; its time.
    int64_t RunToNextWrite() {
        const int64_t at = nextWriteNs;
        while (nextWriteNs == at) Run(1);
        return at;
    }

    int64_t now = 1000 * kMs;
    FakeTelemetrySource game;
    LoopRig rig{game};
    float torque = 0.1f;  // the game's FFB torque from the next write on

private:
    void Write() {
        SharedDataBlock& b = game.Block();
        b.mGeneric.mGameFfbTorque = torque;
        if (writes++ % 4 == 0) {
            b.mVehicleTelemetry[0].mElapsedTime += 0.01;
            game.NewFrame();
        }
        nextWriteNs += kWriteNs;
    }
    int64_t nextWriteNs;
    int writes = 0;
};

// Milliseconds from the write that carries a step of the game's torque to the first wheel
// command past half of it, and the overshoot.
struct StepTiming {
    double toHalfMs;
    double overshoot;
};

StepTiming TimeAStep(int64_t offsetNs, bool lowLatency, int writesBefore) {
    FramedGame g(offsetNs, lowLatency);
    g.Run(1500);  // past the ease-in
    for (int k = 0; k < writesBefore; ++k) g.RunToNextWrite();
    const std::vector<double>& w = g.rig.wheel.forces;
    const double before = w.back();
    g.torque = 0.4f;
    const int64_t stepNs = g.RunToNextWrite();
    // Ticks before the write were run by RunToNextWrite; the one that saw it is the last.
    const size_t sawIt = w.size() - 1;
    const int64_t sawItNs = g.now;
    g.Run(300);
    const double after = w.back();
    StepTiming t{-1.0, 0.0};
    for (size_t i = sawIt; i < w.size(); ++i) {
        const double progress = (w[i] - before) / (after - before);
        if (t.toHalfMs < 0.0 && progress >= 0.5)
            t.toHalfMs = (sawItNs + static_cast<int64_t>(i - sawIt) * kMs - stepNs) / 1e6;
        t.overshoot = std::max(t.overshoot, progress - 1.0);
    }
    return t;
}

}  // namespace

// Every offset of the game's writes from the loop's millisecond, and a step on either write of a
// physics cycle: in the low-latency mode half the step is at the wheel within 2 ms of the write
// (the default: its physics phase, the tick after it, and its filter's delay) and it does not
// overshoot.
TEST(LowLatencyLoop, AGameTorqueStepIsPastHalfWithinTwoMillisecondsOfItsWrite) {
    double lowWorst = 0.0, defBest = 1e9;
    for (int64_t offsetNs : {100000LL, 400000LL, 600000LL, 900000LL}) {
        for (int writesBefore : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "offset " << offsetNs / 1000 << " us, step after " << writesBefore);
            const StepTiming low = TimeAStep(offsetNs, true, writesBefore);
            const StepTiming def = TimeAStep(offsetNs, false, writesBefore);
            ASSERT_GT(low.toHalfMs, 0.0);
            EXPECT_LE(low.toHalfMs, 2.0);
            EXPECT_LE(low.overshoot, 0.02);
            EXPECT_GT(def.toHalfMs, low.toHalfMs + 1.5);
            lowWorst = std::max(lowWorst, low.toHalfMs);
            defBest = std::min(defBest, def.toHalfMs);
        }
    }
    std::printf("  to 50 %%: low latency at most %.2f ms, default at least %.2f ms\n", lowWorst, defBest);
}

// The mode changes when the force is delivered, not what it is: a constant torque gives the same
// wheel force in both modes, and switching the mode while driving does not move the wheel (held
// against a loop that stays in the default mode, tick by tick).
TEST(LowLatencyLoop, SwitchingTheModeWhileDrivingKeepsTheForce) {
    FramedGame low(300000, true), def(300000, false);
    low.Run(1500);
    def.Run(1500);
    const double steady = def.rig.wheel.forces.back();
    ASSERT_GT(std::fabs(steady), 0.01);
    EXPECT_NEAR(low.rig.wheel.forces.back(), steady, 1e-4 * std::fabs(steady));
    for (bool mode : {false, true, false}) {
        SCOPED_TRACE(mode);
        EngineSettings s = low.rig.engine->Settings();
        s.low_latency = mode;
        low.rig.settings.Publish(PublishedSettings::From(s, ""));
        const size_t from = low.rig.wheel.forces.size();
        low.Run(50);
        def.Run(50);
        EXPECT_EQ(low.rig.engine->SettingsForTest().low_latency, mode);
        for (size_t i = from; i < low.rig.wheel.forces.size(); ++i)
            EXPECT_NEAR(low.rig.wheel.forces[i], def.rig.wheel.forces[i], 1e-4 * std::fabs(steady))
                << "tick " << i - from;
    }
}

// What the physics tick does around the force holds in this mode too: the force eases in when
// the car's data first comes, as in the default mode, and the window's log switch starts and
// stops the telemetry log.
TEST(LowLatencyLoop, EasesInAndFollowsTheLogSwitch) {
    const auto dir = std::filesystem::temp_directory_path() / ("rimtor_low_latency_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    FramedGame g(700000, true), def(700000, false);
    g.rig.PublishSettings(true, dir.string());
    g.Run(1500);
    def.Run(1500);
    const std::vector<double>& w = g.rig.wheel.forces;
    const std::vector<double>& d = def.rig.wheel.forces;
    const double steady = d.back();
    ASSERT_GT(std::fabs(steady), 0.01);
    size_t first = 0;
    while (first < w.size() && w[first] == 0.0) ++first;
    ASSERT_LT(first + 600, w.size());
    EXPECT_LT(std::fabs(w[first + 25]), 0.1 * std::fabs(steady)) << "a fade, not a step";
    for (size_t i = first; i < first + 600; ++i)
        EXPECT_NEAR(w[i], d[i], 0.02 * std::fabs(steady)) << "tick " << i - first;
    EXPECT_TRUE(g.rig.telemetry.IsLogging());
    g.rig.PublishSettings(false, dir.string());
    g.Run(5);
    EXPECT_FALSE(g.rig.telemetry.IsLogging());
    std::filesystem::remove_all(dir);
}
