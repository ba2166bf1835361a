#include "core/CommandLine.h"
#include "core/RateCounter.h"
#include "core/Upsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

constexpr int64_t kMs = 1000000;

TEST(RateCounter, RateEverySecondAndKeptWhenEventsStop) {
    RateCounter rc;
    rc.Start(0);
    for (int i = 1; i <= 1000; ++i) rc.Tick(i * kMs);  // 1000 events in 1 s
    EXPECT_NEAR(rc.RateHz(), 1000.0, 0.01);
    // 400 events in the next second.
    for (int i = 1; i <= 400; ++i) rc.Tick(1000 * kMs + i * 2500000LL);
    EXPECT_NEAR(rc.RateHz(), 400.0, 0.01);
    // No more events: the rate is not decayed.
    EXPECT_NEAR(rc.RateHz(), 400.0, 0.01);
}

TEST(ChannelMonitor, CountsChangesOnlyAndNaNAlwaysCounts) {
    ChannelMonitor<double> m(-1.0);
    m.Start(0);
    // 100 ticks of the same value, then values changing each tick, NaN included.
    int64_t t = 0;
    for (int i = 0; i < 500; ++i) m.Observe(5.0, t += kMs);  // counts once (first differs from -1)
    for (int i = 0; i < 499; ++i) m.Observe(std::nan(""), t += kMs);
    m.Observe(1.0, t += kMs);  // t = 1000 ms closes the window
    EXPECT_NEAR(m.RateHz(), 501.0, 0.01);
}

TEST(Upsampler, FirstOutputZeroConstantPassesAndSamplesEnterOnTheNextTick) {
    Upsampler up;
    PhysicsScheduler sched;
    std::vector<bool> physics;
    std::vector<double> out;
    for (int tick = 0; tick < 50; ++tick) {
        bool p = sched.IsPhysicsTick();
        physics.push_back(p);
        out.push_back(up.Step(1.0, p));
    }
    // Ticks 3 and 5 of each group of five are physics ticks.
    for (int tick = 0; tick < 50; ++tick) {
        int inGroup = tick % 5 + 1;
        EXPECT_EQ(physics[tick], inGroup == 3 || inGroup == 5) << tick;
    }
    EXPECT_EQ(out[0], 0.0);
    // Once the three-sample history is full of the constant, the output is that constant.
    for (int tick = 20; tick < 50; ++tick) EXPECT_NEAR(out[tick], 1.0, 1e-12) << tick;
}

// The filter's negative taps allow a small ringing around a step, never a large one.
TEST(Upsampler, StepResponseRingsByAtMostTwoAndAHalfPercent) {
    Upsampler up;
    PhysicsScheduler sched;
    double lo = 0.0, hi = 0.0;
    for (int tick = 0; tick < 100; ++tick) {
        double y = up.Step(1.0, sched.IsPhysicsTick());
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    EXPECT_GT(lo, -0.025);
    EXPECT_LT(hi, 1.025);
}

TEST(CommandLine, HeadlessOnlyAsExactArgument) {
    struct Case {
        std::vector<const char*> args;
        bool headless;
    } cases[] = {
        {{"rimtor"}, false},
        {{"rimtor", "--headless"}, true},
        {{"rimtor", "x", "--headless", "y"}, true},
        {{"rimtor", "--HEADLESS"}, false},
        {{"rimtor", "--headless=1"}, false},
        {{"rimtor", "-headless"}, false},
        {{"--headless"}, false},  // the program name itself is not an argument
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHeadlessRequested(static_cast<int>(c.args.size()), c.args.data()), c.headless)
            << (c.args.size() > 1 ? c.args[1] : "");
    }
}

TEST(CommandLine, NoRealtimeAndWheelTraceOptions) {
    struct Case {
        std::vector<const char*> args;
        bool noRealtime;
        const char* trace;  // expected value, nullptr when absent
    } cases[] = {
        {{"rimtor", "--headless"}, false, nullptr},
        {{"rimtor", "--headless", "--no-realtime"}, true, nullptr},
        {{"rimtor", "--no-realtime=1"}, false, nullptr},
        {{"rimtor", "--wheel-trace", "w.txt", "--headless"}, false, "w.txt"},
        {{"rimtor", "--no-realtime", "--wheel-trace"}, true, ""},  // no value: the caller says so
    };
    for (const auto& c : cases) {
        const int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(IsNoRealtimeRequested(argc, c.args.data()), c.noRealtime) << c.args[1];
        const char* trace = WheelTracePath(argc, c.args.data());
        if (!c.trace) {
            EXPECT_EQ(trace, nullptr) << c.args[1];
        } else {
            ASSERT_NE(trace, nullptr) << c.args[1];
            EXPECT_STREQ(trace, c.trace);
        }
    }
}
