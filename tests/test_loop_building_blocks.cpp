#include "core/CommandLine.h"
#include "core/ForceEaseIn.h"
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

// Each phase of the filter sits at its own time between two physics samples. An impulse (one
// sample of 1 among zeros) entering at either physics tick of the cycle passes every phase and
// comes out as one bump that rises and falls the same way, peaks at the sample, and keeps the
// sample's weight (2.5 output ticks per sample).
TEST(Upsampler, AnImpulseAtEitherPhysicsTickComesOutAsOneSymmetricBump) {
    for (int impulseTick : {2, 4}) {  // the first two physics ticks: the cycle's two entry phases
        SCOPED_TRACE(impulseTick);
        Upsampler up;
        PhysicsScheduler sched;
        std::vector<double> out;
        for (int tick = 0; tick < 30; ++tick) {
            const bool p = sched.IsPhysicsTick();
            out.push_back(up.Step(tick == impulseTick ? 1.0 : 0.0, p));
        }
        std::vector<double> bump;
        for (double y : out)
            if (y != 0.0 || !bump.empty()) bump.push_back(y);
        while (!bump.empty() && bump.back() == 0.0) bump.pop_back();
        ASSERT_GE(bump.size(), 5u);
        double sum = 0.0;
        size_t top = 0;
        for (size_t i = 0; i < bump.size(); ++i) {
            sum += bump[i];
            if (bump[i] > bump[top]) top = i;
            EXPECT_NEAR(bump[i], bump[bump.size() - 1 - i], 1e-12) << "symmetric, tick " << i;
        }
        for (size_t i = 1; i <= top; ++i) EXPECT_GE(bump[i], bump[i - 1]) << "rises to the top, tick " << i;
        for (size_t i = top + 1; i < bump.size(); ++i) EXPECT_LE(bump[i], bump[i - 1]) << "then falls, tick " << i;
        EXPECT_LE(bump[top], 1.0);
        EXPECT_GT(bump[top], 0.9);
        EXPECT_NEAR(sum, 2.5, 0.02);
    }
}

// A ramp at 400 Hz comes out as a ramp at 1 kHz: rising on every tick, by about the 0.4 of a
// physics step that one millisecond is, through all five phases.
TEST(Upsampler, ARampRisesOnEveryTickThroughEveryPhase) {
    Upsampler up;
    PhysicsScheduler sched;
    double x = 0.0;
    double previous = 0.0;
    for (int tick = 0; tick < 60; ++tick) {
        const bool p = sched.IsPhysicsTick();
        if (p) x += 1.0;
        const int phase = up.Phase();
        const double y = up.Step(x, p);
        if (tick >= 10) {
            const double step = y - previous;
            EXPECT_GT(step, 0.2) << "tick " << tick << ", phase " << phase;
            EXPECT_LT(step, 0.6) << "tick " << tick << ", phase " << phase;
        }
        previous = y;
    }
}

// The fade starts at the wheel's last command, not at zero, and ends on the live force in a
// quarter of a second without overshooting it; after that the force passes unchanged.
TEST(ForceEaseIn, FadesFromTheLastCommandToTheLiveForce) {
    ForceEaseIn ease;
    EXPECT_EQ(ease.Step(0.7, 0.0025), 0.7) << "no fade until started";
    ease.Start(0.5);
    double previous = 0.5;
    int steps = 0;
    while (ease.Active()) {
        const double y = ease.Step(-0.3, 0.0025);
        EXPECT_LE(y, previous);
        EXPECT_GE(y, -0.3);
        previous = y;
        ++steps;
    }
    EXPECT_EQ(steps, 100) << "0.25 s at 400 Hz";
    EXPECT_DOUBLE_EQ(previous, -0.3);
    EXPECT_EQ(ease.Step(0.2, 0.0025), 0.2);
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
