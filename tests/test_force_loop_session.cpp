// The force loop in one process on a fake clock: a scripted game (menu, driving, pause, the game
// gone, back again) feeds it, and a recording wheel shows what a driver's hands would get.
#include "engine_fixture.h"
#include "fakes/FakeTelemetrySource.h"
#include "support/LogCapture.h"
#include "support/LoopRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "support/LoggedEngine.h"

namespace {

constexpr int64_t kMs = 1000000;

// What the script sets about the player's car; everything else holds still.
struct Car {
    double speed = 20.0;       // m/s
    double longAccel = 0.0;    // m/s^2, positive slows the car (the game's z axis points backwards)
    double shaftTorque = 4.0;  // Nm
};

void WriteCar(SharedDataBlock& b, const Car& car, double elapsed) {
    std::strcpy(b.mScoring.mTrackName, "Test Track");
    b.mScoring.mNumVehicles = 1;
    b.mPlayerHasVehicle = 1;
    b.mPlayerVehicleIndex = 0;
    VehicleScoring& s = b.mVehicleScoring[0];
    std::strcpy(s.mVehicleName, "Test Car #1");
    std::strcpy(s.mVehicleClass, "Hypercar");
    s.mIsPlayer = 1;
    s.mControl = kControlPlayer;
    VehicleTelemetry& t = b.mVehicleTelemetry[0];
    std::strcpy(t.mVehicleName, "Test Car #1");
    std::strcpy(t.mTrackName, "Test Track");
    t.mElapsedTime = elapsed;
    t.mDeltaTime = 0.01;
    t.mLocalVelocity[2] = -car.speed;  // the game's forward axis points backwards
    t.mLocalAcceleration[2] = car.longAccel;
    t.mSteeringRaw = 0.1;
    t.mSteeringShaftTorque = car.shaftTorque;
    t.mPhysicalSteeringWheelRange = 9.42f;
    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& wh = t.mWheel[w];
        wh.mSuspensionDeflection = 0.02;
        wh.mRideHeight = 0.05;
        wh.mSuspForce = 3500.0;
        wh.mWheelRotation = car.speed / 0.33;
        wh.mGroundVelocityLong = car.speed;
        wh.mLateralForce = 2500.0;
        wh.mTireLoad = 4000.0;
        wh.mGripFract = 1.0;
        wh.mUndeflectedRadiusCm = 33;
        wh.mVerticalTireDeflection = 0.004;
    }
}

// One scripted game and the loops it feeds, all on the same fake clock. Every loop gets the same
// game, so a loop with one setting changed can be held against one without it.
class ScriptedSession {
public:
    explicit ScriptedSession(int loops = 1) : game(now) {
        for (int i = 0; i < loops; ++i) {
            rigs.push_back(std::make_unique<LoopRig>(game));
            rigs.back()->loop.StartCounters(now);
        }
    }
    LoopRig& Rig(int i = 0) { return *rigs[i]; }
    // A loop started now, into whatever the game is doing (the program started mid-drive).
    LoopRig& AddLoop() {
        rigs.push_back(std::make_unique<LoopRig>(game));
        rigs.back()->loop.StartCounters(now);
        return *rigs.back();
    }
    FFBEngine& Engine(int i = 0) { return *rigs[i]->engine; }
    const std::vector<double>& Wheel(int i = 0) const { return rigs[i]->wheel.forces; }
    double Last(int i = 0) const { return Wheel(i).back(); }

    // The player in the car, in realtime, or in the menus.
    void Drive() {
        game.inRealtime = true;
        game.gamePhase = 5;
    }
    void Menu() { game.inRealtime = false; }

    // `ms` loop ticks; while `frames`, the game sends a new 100 Hz frame every 10 ms.
    void Run(int ms, bool frames = true) {
        for (int i = 0; i < ms; ++i) {
            now += kMs;
            if (frames && now - lastFrameNs >= 10 * kMs) {
                elapsed += 0.01;
                car.speed -= car.longAccel * 0.01;
                WriteCar(game.Block(), car, elapsed);
                if (editFrame) editFrame(game.Block());
                game.NewFrame();
                lastFrameNs = now;
            }
            for (auto& r : rigs) r->loop.Tick(now);
        }
    }

    int64_t now = 1000 * kMs;
    int64_t lastFrameNs = 0;
    double elapsed = 100.0;
    Car car;
    void (*editFrame)(SharedDataBlock&) = nullptr;  // applied to every frame after the car
    FakeTelemetrySource game;
    std::vector<std::unique_ptr<LoopRig>> rigs;
};

// The largest step against the overall direction of wheel[begin, end).
double LargestStepBack(const std::vector<double>& wheel, size_t begin, size_t end) {
    const double direction = wheel[end - 1] >= wheel[begin] ? 1.0 : -1.0;
    double worst = 0.0;
    for (size_t i = begin + 1; i < end; ++i) worst = std::max(worst, -direction * (wheel[i] - wheel[i - 1]));
    return worst;
}

}  // namespace

TEST(ForceLoopSession, WheelFollowsTheSessionAndTheTelemetryLogItsSpan) {
    LogCapture log;
    const auto dir = std::filesystem::temp_directory_path() / ("rimtor_loop_session_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ScriptedSession s;
    LoopRig& rig = s.Rig();
    rig.PublishSettings(true, dir.string());

    // Menu: connected, frames coming, nobody driving. The wheel gets nothing but zero.
    s.Menu();
    s.Run(500);
    EXPECT_EQ(rig.loop.State(), LoopState::Idle);
    EXPECT_TRUE(std::all_of(s.Wheel().begin(), s.Wheel().end(), [](double f) { return f == 0.0; }));
    EXPECT_FALSE(rig.telemetry.IsLogging());

    // Driving: the wheel gets the engine's force, and the force the car had before goes through a
    // reference engine fed the same car the same way.
    s.Drive();
    const size_t entry = s.Wheel().size();
    s.Run(3000);
    EXPECT_EQ(rig.loop.State(), LoopState::Driving);
    EXPECT_TRUE(rig.telemetry.IsLogging());
    const double driving = s.Last();
    ASSERT_GT(std::fabs(driving), 0.05);
    {
        auto ref = std::make_unique<FFBEngine>(LoggedEngineServices());  // logs no telemetry
        auto block = std::make_unique<SharedDataBlock>();
        double f = 0.0;
        for (int call = 0; call < 1200; ++call) {
            WriteCar(*block, s.car, 100.0 + (call / 4) * 0.01);
            const VehicleTelemetry& t = block->mVehicleTelemetry[0];
            f = ref->CalculateForce(&t, "Hypercar", "Test Car #1", 0.0f, true, 0.0025, 0);
        }
        EXPECT_NEAR(driving, f, 0.01 * std::fabs(f));
    }
    // The force comes in without stepping back on the way (the 1 kHz resampling included).
    EXPECT_LT(LargestStepBack(s.Wheel(), entry, entry + 100), 0.05 * std::fabs(driving));

    // Pause: the game stops sending; the force ramps to zero and the log closes.
    s.game.gamePhase = 9;
    const size_t pause = s.Wheel().size();
    s.Run(1000, false);
    EXPECT_EQ(rig.loop.State(), LoopState::Idle);
    EXPECT_EQ(s.Last(), 0.0);
    EXPECT_LT(LargestStepBack(s.Wheel(), pause, pause + 50), 0.05 * std::fabs(driving));
    EXPECT_FALSE(rig.telemetry.IsLogging());
    EXPECT_GT(rig.telemetry.FrameCount(), 1000u) << "the drive's frames were logged";

    // Back from the pause: a new log.
    s.Drive();
    s.Run(1000);
    EXPECT_NEAR(s.Last(), driving, 0.01 * std::fabs(driving));
    EXPECT_TRUE(rig.telemetry.IsLogging());

    // The game goes mid-drive: zero within a few milliseconds, not a step, and it stays there.
    s.game.present = false;
    const size_t gone = s.Wheel().size();
    s.Run(20, false);
    EXPECT_EQ(rig.loop.State(), LoopState::Disconnected);
    EXPECT_EQ(s.Last(), 0.0);
    EXPECT_GT(std::fabs(s.Wheel()[gone + 1]), 0.0) << "stepped to zero instead of ramping";
    EXPECT_LT(LargestStepBack(s.Wheel(), gone, gone + 20), 0.05 * std::fabs(driving));
    EXPECT_FALSE(rig.telemetry.IsLogging());
    s.Run(1000, false);
    EXPECT_TRUE(std::all_of(s.Wheel().begin() + static_cast<long>(gone) + 20, s.Wheel().end(),
                            [](double f) { return f == 0.0; }));

    // The game is back: found by the next retry, and the driver gets force again.
    s.game.present = true;
    s.Run(2500);
    EXPECT_EQ(rig.loop.State(), LoopState::Driving);
    EXPECT_NEAR(s.Last(), driving, 0.01 * std::fabs(driving));
    EXPECT_TRUE(rig.telemetry.IsLogging());
    EXPECT_EQ(log.Count("[Game] User entered driving session"), 3u);
    EXPECT_EQ(log.Count("[Game] User exited driving session."), 2u);
    rig.telemetry.Stop();
    std::filesystem::remove_all(dir);
}

// The shaped force effects as they reach the wheel: one loop with the effect, one without, fed the
// same drive; the wheel's ratio between them is the effect's factor.
TEST(ForceLoopSession, EffectsReachTheWheelWithTheirShape) {
    struct Case {
        const char* name;
        void (*setUp)(FFBEngine& with);
        Car car;
        double accel;  // applied after a steady start, m/s^2 (positive slows the car)
        double factor;
    };
    const Case cases[] = {
        // Cubic shape at a 3 g stop: 1 + 5 * (1.5 x - 0.5 x^3) with x = 3/5 (linear would be 4).
        {"cubic long load under braking",
         [](FFBEngine& e) {
             e.SettingsForTest().long_load_effect = 1.0f;
             e.SettingsForTest().long_load_transform = 1;
         },
         {80.0, 0.0, 4.0},
         3.0 * 9.81,
         1.0 + 5.0 * (1.5 * 0.6 - 0.5 * 0.6 * 0.6 * 0.6)},
        // ... and at a 2 g launch: lighter by the same shape.
        {"cubic long load under acceleration",
         [](FFBEngine& e) {
             e.SettingsForTest().long_load_effect = 0.2f;
             e.SettingsForTest().long_load_transform = 1;
         },
         {20.0, 0.0, 4.0},
         -2.0 * 9.81,
         1.0 - 0.2 * 5.0 * (1.5 * 0.4 - 0.5 * 0.4 * 0.4 * 0.4)},
        // Speed gate 1..5 m/s at 2 m/s: smoothstep(0.25) = 0.15625 (a straight line would give 0.25).
        {"speed gate smoothstep",
         [](FFBEngine& e) {
             e.SettingsForTest().speed_gate_lower = 1.0f;
             e.SettingsForTest().speed_gate_upper = 5.0f;
         },
         {2.0, 0.0, 4.0},
         0.0,
         (3.0 - 2.0 * 0.25) * 0.25 * 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession s(2);
        for (int i = 0; i < 2; ++i) {
            engine_test::BaseTorqueOnly(s.Engine(i));
            s.Engine(i).SettingsForTest().gain = 0.1f;  // far from full scale even when heavier
            s.Engine(i).SettingsForTest().long_load_effect = 0.0f;
            s.Engine(i).SettingsForTest().speed_gate_lower = 0.0f;  // no gate
            s.Engine(i).SettingsForTest().speed_gate_upper = 0.0f;
        }
        c.setUp(s.Engine(0));
        s.car = c.car;
        s.Drive();
        s.Run(2000);
        s.car.longAccel = c.accel;
        s.Run(1500);
        ASSERT_GT(std::fabs(s.Last(1)), 0.01);
        ASSERT_LT(std::fabs(s.Last(0)), 0.99);
        EXPECT_NEAR(s.Last(0) / s.Last(1), c.factor, 0.01 * c.factor);
    }
}

// A jump of the game's clock over several frames while driving opens the safety window: the
// wheel eases to the reduced force, and the loop without the stutter check keeps the full force.
TEST(ForceLoopSession, LostFramesOpenTheSafetyWindow) {
    LogCapture log;
    ScriptedSession s(2);
    for (int i = 0; i < 2; ++i) {
        s.Engine(i).SettingsForTest().safety_window_duration = 1.0f;
        s.Engine(i).SettingsForTest().safety_gain_reduction = 0.3f;
        s.Engine(i).SettingsForTest().stutter_threshold = 1.5f;
    }
    s.Engine(0).SettingsForTest().stutter_safety_enabled = true;
    s.Engine(1).SettingsForTest().stutter_safety_enabled = false;
    s.Drive();
    s.Run(3000);
    ASSERT_NEAR(s.Last(0), s.Last(1), 1e-9);
    EXPECT_EQ(log.Count("Reason: Lost Frames"), 0u) << "a steady game is no stutter";

    s.elapsed += 0.05;  // five frames lost
    s.Run(800);
    EXPECT_EQ(log.Count("Reason: Lost Frames"), 1u);
    EXPECT_NEAR(s.Last(0), 0.3 * s.Last(1), 0.05 * std::fabs(s.Last(1)));
    s.Run(1000);
    EXPECT_NEAR(s.Last(0), s.Last(1), 0.01 * std::fabs(s.Last(1))) << "the window has closed";
}

// A setting the window publishes acts on the loop's next physics tick, and only then.
TEST(ForceLoopSession, PublishedSettingsActOnTheNextPhysicsTick) {
    ScriptedSession s;
    FFBEngine& engine = s.Engine();
    engine_test::BaseTorqueOnly(engine);
    s.Drive();
    s.Run(2000);
    const double before = s.Last();
    ASSERT_GT(std::fabs(before), 0.01);

    EngineSettings halved = engine.Settings();
    halved.gain = engine.SettingsForTest().gain * 0.5f;
    halved.wheel_update_rate = 250;
    halved.wheel_write_gain = true;
    s.Rig().settings.Publish(PublishedSettings::From(halved, ""));
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, halved.gain * 2.0f) << "the engine's settings changed before a tick";
    s.Run(3);  // ticks 1 to 3: the third is a physics tick
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, halved.gain);
    EXPECT_EQ(s.Rig().wheel.updateRateHz, 250) << "the wheel settings reach the wheel output";
    EXPECT_TRUE(s.Rig().wheel.gainWritten);
    s.Run(200);
    EXPECT_NEAR(s.Last(), 0.5 * before, 0.01 * std::fabs(before));
}

// In the car but not to be driven by the player: the session goes on (the telemetry log's span)
// but the wheel gets nothing.
TEST(ForceLoopSession, MutedWhileTheCarIsNotThePlayersToDrive) {
    struct Case {
        const char* name;
        void (*change)(SharedDataBlock& b);
    } cases[] = {
        {"in its garage stall", [](SharedDataBlock& b) { b.mVehicleScoring[0].mInGarageStall = 1; }},
        {"disqualified", [](SharedDataBlock& b) { b.mVehicleScoring[0].mFinishStatus = 3; }},
        {"not the player's", [](SharedDataBlock& b) { b.mVehicleScoring[0].mIsPlayer = 0; }},
        {"no player car", [](SharedDataBlock& b) { b.mPlayerHasVehicle = 0; }},
        {"a player index out of range", [](SharedDataBlock& b) { b.mPlayerVehicleIndex = 200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedSession s;
        s.Drive();
        s.Run(1000);
        ASSERT_EQ(s.Rig().loop.State(), LoopState::Driving);
        ASSERT_NE(s.Last(), 0.0);
        s.editFrame = c.change;
        s.Run(500);
        EXPECT_EQ(s.Rig().loop.State(), LoopState::Muted);
        EXPECT_EQ(s.Last(), 0.0);
        EXPECT_EQ(log.Count("[Game] User exited driving session."), 0u) << "muted is still the session";
    }
}

// The force comes back while the car is moving: at a first connection, a reconnection, or when
// the game's data resumes after it stopped. The wheel eases in over a quarter of a second: no
// step per millisecond beyond the fade's own, no peak above the force the car has.
TEST(ForceLoopSession, ForceEasesInWhenItComesBackWhileDriving) {
    using Torque = void (*)(SharedDataBlock&);
    // 4 Nm moved by 3 Nm at 2 Hz and 1 Nm at 9 Hz: a shaft torque that changes on every frame.
    const Torque changing = [](SharedDataBlock& b) {
        VehicleTelemetry& t = b.mVehicleTelemetry[0];
        const double x = t.mElapsedTime;
        t.mSteeringShaftTorque = 4.0 + 3.0 * std::sin(2.0 * M_PI * 2.0 * x) + std::sin(2.0 * M_PI * 9.0 * x);
    };
    struct Case {
        const char* name;
        Torque torque;  // null: the car's constant torque
        // Runs the drive up to the force's return; the reference is a loop driving throughout
        // (rig 0), or null when the return is measured against the force that follows it.
        void (*comeBack)(ScriptedSession& s);
        bool againstRigZero;
    };
    const Case cases[] = {
        {"first connection, constant torque", nullptr, [](ScriptedSession& s) { s.AddLoop(); }, true},
        {"first connection, changing torque", changing, [](ScriptedSession& s) { s.AddLoop(); }, true},
        // The data stops (a hang); it resumes with twice the torque, a jump over the gap.
        {"data resumes", nullptr,
         [](ScriptedSession& s) {
             s.Run(500, false);
             s.car.shaftTorque = 8.0;
         },
         false},
        {"reconnection", nullptr,
         [](ScriptedSession& s) {
             s.game.present = false;
             s.Run(500, false);
             s.game.present = true;
             while (s.Rig().loop.State() == LoopState::Disconnected) s.Run(1);  // the next retry
         },
         false},
    };
    constexpr size_t kWindowMs = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession s;
        s.editFrame = c.torque;
        s.Drive();
        s.Run(2000);
        c.comeBack(s);
        LoopRig& rig = s.Rig(static_cast<int>(s.rigs.size()) - 1);
        const size_t begin = rig.wheel.forces.size();
        s.Run(2000);
        const std::vector<double>& w = rig.wheel.forces;
        // The force the car has over the same milliseconds, without the return.
        std::vector<double> ref(w.begin() + static_cast<long>(begin), w.begin() + static_cast<long>(begin + kWindowMs));
        if (c.againstRigZero) {
            ref.assign(s.Wheel(0).end() - static_cast<long>(w.size() - begin),
                       s.Wheel(0).end() - static_cast<long>(w.size() - begin - kWindowMs));
        } else {
            std::fill(ref.begin(), ref.end(), w.back());
        }
        double refPeak = 0.0, refStep = 0.0, peak = 0.0, step = 0.0;
        for (size_t i = 0; i < kWindowMs; ++i) {
            refPeak = std::max(refPeak, std::fabs(ref[i]));
            peak = std::max(peak, std::fabs(w[begin + i]));
            if (i > 0) {
                refStep = std::max(refStep, std::fabs(ref[i] - ref[i - 1]));
                step = std::max(step, std::fabs(w[begin + i] - w[begin + i - 1]));
            }
        }
        ASSERT_GT(refPeak, 0.1);
        std::printf("  %s: largest step %.4f /ms (%.1f %% of the force; the car's own %.4f), peak/steady %.3f\n",
                    c.name, step, 100.0 * step / refPeak, refStep, peak / refPeak);
        // A quarter-second smoothstep rises by at most 0.6 % of the force per millisecond.
        EXPECT_LT(step, refStep + 0.01 * refPeak);
        EXPECT_LT(peak, 1.05 * refPeak);
        // It fades in: little after 25 ms, all of it once the fade is over.
        EXPECT_LT(std::fabs(w[begin + 25]), 0.1 * std::fabs(ref[25]));
        EXPECT_NEAR(w[begin + 400], ref[400], 0.01 * refPeak);
    }
}

// What changed while the data was away is no slope: after the gap the loop's force follows the
// new samples as a loop that meets them fresh does (one started at the end of the gap).
TEST(ForceLoopSession, AJumpOverADataGapIsNoSlope) {
    ScriptedSession s;
    s.Drive();
    s.Run(2000);
    s.Run(500, false);
    s.AddLoop();
    s.car.shaftTorque = 8.0;  // twice the torque, and faster, when the data resumes
    s.car.speed = 30.0;
    const size_t begin = s.Wheel(1).size();
    s.Run(1000);
    const double level = std::fabs(s.Last(1));
    ASSERT_GT(level, 0.1);
    double worst = 0.0;
    for (size_t i = begin; i < s.Wheel(1).size(); ++i) {
        const double fresh = s.Wheel(1)[i];
        if (std::fabs(fresh) > 0.02 * level) worst = std::max(worst, std::fabs(s.Wheel(0)[i + 2500] / fresh - 1.0));
    }
    std::printf("  after the gap: at most %.2f %% from a loop started fresh\n", 100.0 * worst);
    EXPECT_LT(worst, 0.01);
}
