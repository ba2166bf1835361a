// The low-latency mode's resampler and physics schedule, held against the default's.
#include "core/LowDelayUpsampler.h"
#include "core/Upsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace {

// 1 kHz output of a resampler fed sample(k) on the physics ticks of the 2-of-5 schedule.
template <class Resampler>
std::vector<double> Resample(const std::function<double(int)>& sample, int ticks) {
    Resampler up;
    PhysicsScheduler sched;
    std::vector<double> out;
    int k = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        const bool p = sched.IsPhysicsTick();
        out.push_back(up.Step(p ? sample(k++) : 0.0, p));
    }
    return out;
}

// Level of the component at `hz` in a 1 kHz signal, relative to the one at `refHz`.
double RelativeLevel(const std::vector<double>& y, double hz, double refHz) {
    auto amplitude = [&y](double f) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < y.size(); ++n) sum += y[n] * std::polar(1.0, -2.0 * M_PI * f * n / 1000.0);
        return std::abs(sum);
    };
    return amplitude(hz) / amplitude(refHz);
}

}  // namespace

// The design: every phase sums to 1 (a constant passes) and lies between the two samples at the
// mode's delay; 0.05 ms less and the last phase extrapolates, by 2 %.
TEST(LowDelayUpsampler, DesignInterpolatesBetweenTheTwoNewestSamplesOnly) {
    for (int q = 0; q < kLowDelayPhases; ++q) {
        const LowDelayPhase c = DesignLowDelayPhase(q, kLowDelayMs);
        EXPECT_NEAR(c.newest + c.previous, 1.0, 1e-12) << q;
        EXPECT_GE(c.newest, 0.0) << q;
        EXPECT_LE(c.newest, 1.0 + 1e-12) << q;
        EXPECT_NEAR(c.newest, 0.2 + 0.2 * q, 1e-12) << "0.5 ms of a 2.5 ms period per phase";
    }
    EXPECT_NEAR(DesignLowDelayPhase(4, kLowDelayMs - 0.05).newest, 1.02, 1e-12);
}

// A step entering at either physics tick of the cycle: past half on the tick after the one that
// computed it (the default: two ticks later than that, after the tick it waits to enter), never
// beyond the step.
TEST(LowDelayUpsampler, AStepIsPastHalfOnTheNextTickAndNeverOvershoots) {
    for (int stepSample : {4, 5}) {  // samples 4 and 5 come on the cycle's two physics ticks
        SCOPED_TRACE(stepSample);
        const auto step = [stepSample](int k) { return k >= stepSample ? 1.0 : 0.0; };
        const std::vector<double> low = Resample<LowDelayUpsampler>(step, 40);
        const std::vector<double> def = Resample<Upsampler>(step, 40);
        // The ticks of the 2-of-5 schedule that carry sample k: 2, 4, 7, 9, 12, 14, ...
        const int computed = (stepSample / 2) * 5 + (stepSample % 2 == 0 ? 2 : 4);
        int lowHalf = -1, defHalf = -1;
        for (int tick = 0; tick < 40; ++tick) {
            if (lowHalf < 0 && low[tick] >= 0.5) lowHalf = tick;
            if (defHalf < 0 && def[tick] >= 0.5) defHalf = tick;
            EXPECT_LE(low[tick], 1.0 + 1e-12) << tick;
            EXPECT_GE(low[tick], 0.0) << tick;
            if (tick > 0) {
                EXPECT_GE(low[tick], low[tick - 1]) << "rises without ringing, tick " << tick;
            }
        }
        EXPECT_EQ(low[computed - 1], 0.0) << "nothing before the sample";
        EXPECT_GT(low[computed], 0.0) << "enters on the tick that computed it";
        EXPECT_EQ(lowHalf, computed + 1);
        EXPECT_GE(defHalf, computed + 2);
    }
}

// An impulse entering at either physics tick: one bump, symmetric, peaking at most at the sample.
// The two entry phases sit 0.5 ms apart, so one bump is 2.6 ticks of weight and the other 2.4:
// 2.5 on average, the sample's share of a 400 Hz stream at 1 kHz.
TEST(LowDelayUpsampler, AnImpulseAtEitherPhysicsTickComesOutAsOneSymmetricBump) {
    double weights = 0.0;
    for (int impulse : {4, 5}) {
        SCOPED_TRACE(impulse);
        std::vector<double> bump;
        for (double y : Resample<LowDelayUpsampler>([impulse](int k) { return k == impulse ? 1.0 : 0.0; }, 40))
            if (y != 0.0 || !bump.empty()) bump.push_back(y);
        while (!bump.empty() && std::fabs(bump.back()) < 1e-12) bump.pop_back();
        ASSERT_GE(bump.size(), 4u);
        double sum = 0.0;
        for (size_t i = 0; i < bump.size(); ++i) {
            sum += bump[i];
            EXPECT_NEAR(bump[i], bump[bump.size() - 1 - i], 1e-12) << "symmetric, tick " << i;
            EXPECT_LE(bump[i], 1.0 + 1e-12);
        }
        EXPECT_NEAR(sum, impulse == 4 ? 2.4 : 2.6, 1e-9) << "sample 4 comes after a 3-tick gap";
        weights += sum;
    }
    EXPECT_NEAR(weights / 2.0, 2.5, 1e-9);
}

// A ramp at 400 Hz comes out as a ramp at 1 kHz: 0.4 of a physics step on every tick, whichever
// phase the tick is in.
TEST(LowDelayUpsampler, ARampRisesByTheSameOnEveryTickThroughEveryPhase) {
    LowDelayUpsampler up;
    PhysicsScheduler sched;
    double x = 0.0, previous = 0.0;
    bool seen[kLowDelayPhases] = {};
    for (int tick = 0; tick < 60; ++tick) {
        const bool p = sched.IsPhysicsTick();
        if (p) x += 1.0;
        const double y = up.Step(x, p);
        if (tick >= 10) {
            EXPECT_NEAR(y - previous, 0.4, 1e-9) << "tick " << tick << ", phase " << up.Phase();
            seen[up.Phase()] = true;
        }
        previous = y;
    }
    for (int q = 0; q < kLowDelayPhases; ++q) EXPECT_TRUE(seen[q]) << q;
}

// What the 400 Hz stream leaves at 380 and 420 Hz (the images of a 20 Hz torque) is below what
// the default filter leaves, and the 20 Hz itself passes as in the default.
TEST(LowDelayUpsampler, The400HzImageIsBelowTheDefaultFilters) {
    const auto sine = [](int k) { return std::sin(2.0 * M_PI * 20.0 * k / 400.0); };
    std::vector<double> low = Resample<LowDelayUpsampler>(sine, 6000);
    std::vector<double> def = Resample<Upsampler>(sine, 6000);
    low.erase(low.begin(), low.begin() + 1000);  // whole periods of every component remain
    def.erase(def.begin(), def.begin() + 1000);
    for (double image : {380.0, 420.0}) {
        const double l = RelativeLevel(low, image, 20.0), d = RelativeLevel(def, image, 20.0);
        std::printf("  %.0f Hz image: low-delay %.1f dB, default %.1f dB\n", image, 20 * std::log10(l),
                    20 * std::log10(d));
        EXPECT_LT(l, 0.5 * d) << image << " Hz";
    }
    auto amplitude = [](const std::vector<double>& y) {
        double peak = 0.0;
        for (double v : y) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    EXPECT_NEAR(amplitude(low), amplitude(def), 0.01);
}

// A frame later than its schedule: the newest sample is held until it comes.
TEST(LowDelayUpsampler, ALateFrameHoldsTheNewestSample) {
    LowDelayUpsampler up;
    up.Fill(0.0);
    up.Step(1.0, true);
    double y = 0.0;
    for (int tick = 0; tick < 6; ++tick) y = up.Step(0.0, false);
    EXPECT_DOUBLE_EQ(y, 1.0);
    EXPECT_EQ(up.Phase(), kLowDelayPhases - 1);
}

// Frames every 2.5 ms at any offset from the 1 kHz ticks, on time or up to 0.8 ms late, are
// computed on the first tick at or after they land; without frames physics runs 400 times a
// second; frames faster than 400 Hz never make it run faster.
TEST(FrameScheduler, PhysicsOnTheTickAFrameLandsAndAt400HzWithout) {
    for (double jitterMs : {0.0, 0.8}) {
        for (int tenths = 0; tenths < 10; ++tenths) {
            const double offsetMs = 0.1 * tenths;
            SCOPED_TRACE(testing::Message() << "offset " << offsetMs << " ms, jitter " << jitterMs);
            FrameScheduler sched;
            int frame = 0, physics = 0, late = 0;
            // A fixed spread of lateness over the frames: 0, 0.7, 0.4, 0.1, 0.8, ... of the jitter.
            auto landsAt = [&](int k) { return offsetMs + 2.5 * k + jitterMs * ((k * 7) % 10) / 10.0; };
            for (int tick = 0; tick < 1000; ++tick) {
                const bool landed = landsAt(frame) <= tick;
                const bool p = sched.IsPhysicsTick(landed);
                physics += p;
                if (landed && !p && tick > 20) ++late;
                if (landed && p) ++frame;
            }
            EXPECT_EQ(late, 0) << "a frame that waited a tick";
            EXPECT_NEAR(physics, 400, 1);
        }
    }
    struct Case {
        const char* name;
        bool (*frame)(int tick);
    } cases[] = {{"no frames", [](int) { return false; }},
                 {"a frame every tick", [](int) { return true; }},
                 {"frames at 100 Hz", [](int tick) { return tick % 10 == 3; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameScheduler sched;
        int physics = 0, gap = 0, longestGap = 0;
        for (int tick = 0; tick < 10000; ++tick) {
            ++gap;
            if (sched.IsPhysicsTick(c.frame(tick))) {
                ++physics;
                longestGap = std::max(longestGap, gap);
                gap = 0;
            }
        }
        EXPECT_NEAR(physics, 4000, 1);
        EXPECT_LE(longestGap, 4) << "at most a millisecond behind the 400 Hz schedule";
    }
}
