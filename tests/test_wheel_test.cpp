// The wheel test: the push's shape, and the force loop running it down the real force's road to
// the virtual wheel (inversion, limiter, resampler, the wheel's scaling), never while the player
// drives, and eased out at once when driving starts during it.
#include "base/WheelTestRequest.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "core/WheelTestCommand.h"
#include "core/WheelTestPush.h"
#include "fakes/FakeTelemetrySource.h"
#include "ffb/FFBEngine.h"
#include "io/DeviceDirectory.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"
#include "support/LogCapture.h"
#include "support/LoggedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000;

TEST(WheelTestProfile, RightThenLeftHalfASecondEachEasedAtEveryEnd) {
    const double s = 0.2;
    struct Case {
        double t;
        double expected;
    } cases[] = {
        {-0.1, 0.0}, {0.0, 0.0},       {0.0625, s / 2}, {0.125, s},       {0.25, s},  {0.375, s}, {0.4375, s / 2},
        {0.5, 0.0},  {0.5625, -s / 2}, {0.75, -s},      {0.9375, -s / 2}, {1.0, 0.0}, {1.5, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(WheelTestProfile(c.t, s), c.expected, 1e-9) << "t=" << c.t;
    // Smooth everywhere: no step at 1 ms, and flat where each ease starts and ends.
    double largestStep = 0.0;
    for (int ms = 1; ms <= 1000; ++ms)
        largestStep = std::max(largestStep,
                               std::fabs(WheelTestProfile(ms * 1e-3, s) - WheelTestProfile((ms - 1) * 1e-3, s)));
    EXPECT_LT(largestStep, s * 0.015);
    for (double edge : {0.0, 0.5, 1.0}) {
        EXPECT_LT(std::fabs(WheelTestProfile(edge + 0.002, s)), s * 0.001) << edge;
        EXPECT_LT(std::fabs(WheelTestProfile(edge - 0.002, s)), s * 0.001) << edge;
    }
}

// The loop wired as main.cpp wires it, with the virtual wheel behind DirectInputFFB, a game in the
// test's hands and the clocks moved by hand.
class WheelTestLoop : public ::testing::Test {
protected:
    void SetUp() override {
        virtualWheel = std::make_shared<VirtualWheel>();
        ffb = std::make_unique<DirectInputFFB>(
            [w = virtualWheel] { return std::make_unique<DeviceDirectory>(nullptr, w); }, tick, virtualWheel);
        ASSERT_TRUE(ffb->Init(nullptr));
        ASSERT_TRUE(ffb->SelectDeviceByGuidString(DirectInputFFB::GuidToString(kVirtualWheelGuid)));
        EngineServices services = LoggedEngineServices();
        services.telemetry_log = &telemetry;
        engine = std::make_unique<FFBEngine>(services);
        ForceLoopParts parts{game, *ffb, clock, *engine, log, telemetry, settings, logRequests};
        parts.wheelTest = &link;
        loop = std::make_unique<ForceLoop>(parts);
        loop->StartCounters(now);
        game.SeatPlayer("Test Car #1", "Hypercar");
        game.Block().mVehicleTelemetry[0].mDeltaTime = 0.01;
        Publish(true, 0.2f);
    }

    // As the window does after a frame. Every change goes to the wheel at once (1000 updates a
    // second), so the wheel shows the force tick by tick.
    void Publish(bool invert, float strength, bool lowLatency = false) {
        EngineSettings s;
        s.invert_force = invert;
        s.low_latency = lowLatency;
        s.wheel_test_strength = strength;
        s.wheel_update_rate = 1000.0f;
        settings.Publish(PublishedSettings::From(s, ""));
    }

    // `ms` loop ticks; the game sends a frame every 10 ms. Returns the wheel's magnitude after each.
    std::vector<int32_t> Run(int ms) {
        std::vector<int32_t> wheel;
        for (int i = 0; i < ms; ++i) {
            now += kMs;
            tick.Advance(1);
            if (now % (10 * kMs) == 0) {
                game.Block().mVehicleTelemetry[0].mElapsedTime += 0.01;
                game.NewFrame();
            }
            loop->Tick(now);
            wheel.push_back(virtualWheel->LastMagnitude());
        }
        return wheel;
    }

    void Drive(bool driving) { game.inRealtime = driving; }

    LogCapture capture;
    int64_t now = 1000 * kMs;
    FakeTelemetrySource game{now};
    ManualTickClock tick{1};
    std::shared_ptr<VirtualWheel> virtualWheel;
    std::unique_ptr<DirectInputFFB> ffb;
    std::unique_ptr<FFBEngine> engine;
    TelemetryLogger telemetry;
    class : public ILoopClock {
    public:
        int64_t NowNs() override { return 0; }
        void SleepUntilNs(int64_t) override {}
    } clock;
    LoggerSink log;
    SettingsChannel settings;
    LogRequestChannel logRequests;
    WheelTestLink link;
    WheelTestClient client{link};
    std::unique_ptr<ForceLoop> loop;
};

// Shape on the wheel: right then left (in the wheel's sign: inverted with the setting on), each
// about 0.5 s at the strength's magnitude, eased so that no tick moves the rim by much; then back
// to rest. With the game in its menus and with no game at all.
TEST_F(WheelTestLoop, PushReachesTheWheelRightThenLeftWithItsStrengthAndTheInversion) {
    struct Case {
        const char* name;
        bool invert;
        float strength;
        bool gamePresent;
        bool lowLatency;
        bool switchedMidway;  // the inversion switched during the push: it keeps the sign it began with
    } cases[] = {
        {"not inverted, game in its menus", false, 0.2f, true, false, false},
        {"inverted, no game", true, 0.35f, false, false, false},
        {"inverted, game in its menus, low latency", true, 0.2f, true, true, false},
        {"not inverted, inversion switched on during the push", false, 0.2f, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.present = c.gamePresent;
        Drive(false);
        Publish(c.invert, c.strength, c.lowLatency);
        Run(300);
        ASSERT_EQ(Run(1).back(), 0);
        client.Start();
        EXPECT_EQ(client.Status().phase, WheelTestPhase::Running);
        std::vector<int32_t> wheel = Run(250);
        if (c.switchedMidway) Publish(!c.invert, c.strength, c.lowLatency);
        const std::vector<int32_t> rest = Run(950);
        wheel.insert(wheel.end(), rest.begin(), rest.end());

        EXPECT_EQ(client.Status().phase, WheelTestPhase::Done);
        const int32_t peak = static_cast<int32_t>(c.strength * 10000.0);
        const int32_t right = c.invert ? -1 : 1;  // the wheel's sign of the first push
        const auto [lo, hi] = std::minmax_element(wheel.begin(), wheel.end());
        EXPECT_NEAR(right > 0 ? *hi : -*lo, peak, 2);
        EXPECT_NEAR(right > 0 ? -*lo : *hi, peak, 2);
        // Where each push is: the first sign change marks the middle; each lasts about 0.5 s.
        const auto first = std::find_if(wheel.begin(), wheel.end(), [](int32_t m) { return m != 0; });
        ASSERT_NE(first, wheel.end());
        EXPECT_EQ(*first > 0 ? 1 : -1, right);
        const auto middle = std::find_if(first, wheel.end(), [&](int32_t m) { return m * right < 0; });
        const auto end = std::find_if(middle, wheel.end(), [](int32_t m) { return m == 0; });
        EXPECT_NEAR(middle - first, 500, 10);
        EXPECT_NEAR(end - middle, 500, 10);
        EXPECT_LT(first - wheel.begin(), 10) << "the push starts on the loop's next ticks";
        EXPECT_TRUE(std::all_of(end, wheel.end(), [](int32_t m) { return m == 0; })) << "back to rest";
        int32_t largestStep = 0;
        for (size_t i = 1; i < wheel.size(); ++i)
            largestStep = std::max(largestStep, std::abs(wheel[i] - wheel[i - 1]));
        EXPECT_LT(largestStep, peak / 25) << "eased in and out: never a jolt";
        // Near each start and end the rim is barely pushed.
        EXPECT_LT(std::abs(*(first + 5)), peak / 50);
        EXPECT_LT(std::abs(*(middle - 5)), peak / 50);
        EXPECT_LT(std::abs(*(middle + 5)), peak / 50);
        EXPECT_LT(std::abs(*(end - 5)), peak / 50);
    }
}

TEST_F(WheelTestLoop, RefusedWhileDrivingAndStoppedSmoothlyWhenDrivingStarts) {
    // Asked while driving: refused on the loop's next physics tick, with the reason.
    Drive(true);
    Run(300);
    ASSERT_TRUE(InSession(loop->State()));
    client.Start();
    Run(3);
    EXPECT_EQ(client.Status().phase, WheelTestPhase::Refused);
    EXPECT_EQ(client.Status().reason, WheelTestReason::Driving);
    EXPECT_EQ(capture.Count("Wheel test: pushing"), 0u) << "no push was started";

    // Asked in the menu, then the player drives off in the middle of the first push: refused again
    // at once, and the push eases out within 0.1 s without a jolt.
    Drive(false);
    Run(300);
    client.Start();
    const std::vector<int32_t> before = Run(250);
    ASSERT_EQ(client.Status().phase, WheelTestPhase::Running);
    const int32_t level = before.back();
    ASSERT_GT(std::abs(level), 1500);
    Drive(true);
    std::vector<int32_t> after = Run(20);
    EXPECT_EQ(client.Status().phase, WheelTestPhase::Refused);
    EXPECT_EQ(client.Status().reason, WheelTestReason::DrivingStarted);
    // Out of the car again and asked again at once: the ease-out is not cut short by a new push.
    Drive(false);
    client.Start();
    const std::vector<int32_t> rest = Run(280);
    after.insert(after.end(), rest.begin(), rest.end());
    EXPECT_EQ(client.Status().phase, WheelTestPhase::Refused);
    EXPECT_EQ(client.Status().reason, WheelTestReason::StillStopping);
    EXPECT_TRUE(std::all_of(after.begin() + 110, after.end(), [](int32_t m) { return std::abs(m) < 20; }))
        << "eased out within 0.1 s";
    int32_t largestStep = std::abs(after[0] - level);
    for (size_t i = 1; i < after.size(); ++i) largestStep = std::max(largestStep, std::abs(after[i] - after[i - 1]));
    EXPECT_LT(largestStep, 100) << "never a jolt";
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](int32_t m) { return m * level < -400; }))
        << "the left push never came";

    // Once at rest, the test runs again.
    client.Start();
    Run(1100);
    EXPECT_EQ(client.Status().phase, WheelTestPhase::Done);
}

// The command line's side: the answer it waits for, the message and the exit code.
TEST(WheelTestCommand, SaysWhatCameOfTheTestWithItsExitCode) {
    WheelTestLink link;
    WheelTestClient client(link);
    int slept = 0;
    // The "loop": answers the request it finds after a few looks.
    WheelTestStatus answer;
    auto loopAnswers = [&](int ms) {
        slept += ms;
        if (slept < 50) return;
        if (const WheelTestRequest* r = link.requests.TakeNewest()) {
            answer.id = r->id;
            link.report.Publish(answer);
        }
    };

    answer = {0, WheelTestPhase::Done, WheelTestReason::None};
    WheelTestOutcome o = RunWheelTestCommand(client, true, loopAnswers);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.message, kWheelTestDoneText);

    // A done answer to the earlier request is not taken for the next one.
    answer = {0, WheelTestPhase::Refused, WheelTestReason::Driving};
    slept = 0;
    o = RunWheelTestCommand(client, true, loopAnswers);
    EXPECT_EQ(o.exitCode, kExitWheelTestRefused);
    EXPECT_NE(o.message.find("wheel test refused: you are driving"), std::string::npos) << o.message;

    o = RunWheelTestCommand(client, false, loopAnswers);
    EXPECT_EQ(o.exitCode, kExitWheelTestRefused);
    EXPECT_NE(o.message.find("no wheel to test"), std::string::npos) << o.message;

    // A loop that never answers: the command gives up with a failure, not a success.
    slept = 0;
    o = RunWheelTestCommand(
        client, true, [&](int ms) { slept += ms; }, 200);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_LE(slept, 210);
}

}  // namespace
