#include "ffb/BaseTorqueFilter.h"
#include "ffb/Biquad.h"
#include "ffb/ChannelExtrapolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kDt = 0.0025;
constexpr double kFs = 400.0;

// Steady-state amplitude of a sine at f Hz through the notch, measured after the transient.
double NotchGain(double notchHz, double toneHz, double q) {
    Biquad bq;
    double peak = 0.0;
    for (int i = 0; i < 8000; ++i) {
        DesignNotch(bq, notchHz, kFs, q);
        double y = bq.Process(std::sin(2.0 * std::numbers::pi * toneHz * i / kFs));
        if (i > 6000) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

}  // namespace

TEST(Extrapolator, FollowsSlopeBetweenFramesAndHoldsAfter15ms) {
    ChannelExtrapolator ex;
    EXPECT_EQ(Extrapolate(ex, 1.0, kDt, true), 1.0);  // primes
    EXPECT_EQ(Extrapolate(ex, 1.1, kDt, true), 1.1);  // slope 0.1 per 10 ms = 10 units/s
    EXPECT_NEAR(ex.slope, 10.0, 1e-9);
    const double expected[] = {1.125, 1.15, 1.175, 1.2, 1.225, 1.225, 1.225, 1.225};
    for (double want : expected) EXPECT_NEAR(Extrapolate(ex, 999.0, kDt, false), want, 1e-9);
    // A new frame snaps to the measurement, whatever was extrapolated.
    EXPECT_EQ(Extrapolate(ex, 1.0, kDt, true), 1.0);
    EXPECT_NEAR(ex.slope, (1.0 - 1.1) / 0.01, 1e-9);

    ex.Reset();
    EXPECT_EQ(Extrapolate(ex, 5.0, kDt, false), 5.0);  // re-primes on any call
    EXPECT_EQ(Extrapolate(ex, 5.0, kDt, false), 5.0);
}

TEST(Extrapolator, AbsurdJumpsDoNotPoisonTheChannel) {
    const double big = std::numeric_limits<double>::max();
    ChannelExtrapolator ex;
    Extrapolate(ex, -big, kDt, true);
    Extrapolate(ex, big, kDt, true);
    EXPECT_TRUE(std::isfinite(Extrapolate(ex, big, kDt, false)));
    EXPECT_EQ(Extrapolate(ex, 2.0, kDt, true), 2.0);
    EXPECT_EQ(Extrapolate(ex, 2.0, kDt, false), 2.0);

    ShaftTorquePredictor p;
    PredictShaftTorque(p, -big, kDt, true);
    PredictShaftTorque(p, big, kDt, true);
    EXPECT_TRUE(std::isfinite(PredictShaftTorque(p, big, kDt, false)));
    PredictShaftTorque(p, 3.0, kDt, true);
    PredictShaftTorque(p, 3.0, kDt, true);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.v));
    EXPECT_LT(std::fabs(PredictShaftTorque(p, 3.0, kDt, true) - 3.0), 1.0);
}

TEST(ShaftTorque, PredictorTracksARampAndExtrapolatesBetweenFrames) {
    ShaftTorquePredictor p;
    EXPECT_EQ(PredictShaftTorque(p, 0.0, kDt, true), 0.0);
    // A torque ramp of 100 Nm/s sampled every 10 ms, four engine ticks per frame.
    double out = 0.0;
    for (int frame = 1; frame <= 60; ++frame) {
        out = PredictShaftTorque(p, frame * 1.0, kDt, true);
        for (int k = 0; k < 3; ++k) PredictShaftTorque(p, frame * 1.0, kDt, false);
    }
    EXPECT_NEAR(p.v, 100.0, 1.0);  // the rate converges to the ramp's
    EXPECT_NEAR(out, 60.0, 0.2);   // and the estimate sits on the ramp
    // Between frames the output moves on with the rate.
    EXPECT_NEAR(PredictShaftTorque(p, 0.0, kDt, false), p.x + p.v * 4 * kDt, 1e-9);
}

TEST(ShaftTorque, PredictorHoldsAfterOneAndAHalfFramesWithoutData) {
    // A rising torque, then the game stops sending: the output may run on for 15 ms, no further.
    ShaftTorquePredictor p;
    for (int frame = 0; frame <= 30; ++frame) {
        PredictShaftTorque(p, frame * 1.0, kDt, true);
        for (int k = 0; k < 3; ++k) PredictShaftTorque(p, frame * 1.0, kDt, false);
    }
    PredictShaftTorque(p, 31.0, kDt, true);
    const double held = p.x + p.v * 0.015;
    ASSERT_GT(p.v, 50.0);
    double out = 0.0;
    for (int tick = 1; tick <= 40; ++tick) {  // 100 ms without a frame
        out = PredictShaftTorque(p, 31.0, kDt, false);
        if (tick <= 6)
            EXPECT_NEAR(out, p.x + p.v * tick * kDt, 1e-9) << "tick " << tick;
        else
            EXPECT_NEAR(out, held, 1e-9) << "tick " << tick;
    }
    // A frame after the gap is tracked again from the held estimate.
    const double predicted = p.x + p.v * 0.01;
    EXPECT_NEAR(PredictShaftTorque(p, 31.0, kDt, true), 0.2 * predicted + 0.8 * 31.0, 1e-9);
}

TEST(DerivedAcceleration, DifferentiatesVelocityOnNewFramesOnly) {
    DerivedAcceleration d;
    auto update = [&](double vy, double vz, double h, bool frame) {
        const double v[3] = {0.0, vy, vz};
        d.UpdateDerived(v, h, frame);
    };
    update(0.0, 10.0, 0.01, true);  // first frame primes: derivative 0
    EXPECT_EQ(d.m_derivedAccelZ, 0.0);
    update(0.1, 10.2, 0.01, true);
    EXPECT_NEAR(d.m_derivedAccelZ, 20.0, 1e-9);
    EXPECT_NEAR(d.m_derivedAccelY, 10.0, 1e-9);
    update(0.5, 50.0, 0.01, false);  // no frame: unchanged
    EXPECT_NEAR(d.m_derivedAccelZ, 20.0, 1e-9);
    update(0.1, 10.4, 0.0, true);  // a missing game delta time counts as 10 ms
    EXPECT_NEAR(d.m_derivedAccelZ, 20.0, 1e-9);
}

TEST(Notch, DepthAtCentreAndPassBandAway) {
    struct Case {
        double notch, tone, q;
        double minGain, maxGain;
    } cases[] = {
        {11.0, 11.0, 5.5, 0.0, 0.02},   // at the centre: essentially removed
        {11.0, 60.0, 5.5, 0.97, 1.01},  // far away: passes
        {11.0, 2.0, 5.5, 0.97, 1.01},  {50.0, 50.0, 2.0, 0.0, 0.02},
        {50.0, 45.0, 2.0, 0.2, 0.8},  // a wide notch still bites next to the centre
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "notch " << c.notch << " tone " << c.tone);
        double g = NotchGain(c.notch, c.tone, c.q);
        EXPECT_GE(g, c.minGain);
        EXPECT_LE(g, c.maxGain);
    }
}

TEST(Notch, FrequencyIsLimitedToTheUsableBand) {
    // Asked for 300 Hz at 400 Hz sampling, the notch sits at 0.49 x 400 = 196 Hz; asked for 0.2 Hz,
    // at 1 Hz.
    Biquad high, at196, low, at1;
    DesignNotch(high, 300.0, kFs, 2.0);
    DesignNotch(at196, 196.0, kFs, 2.0);
    DesignNotch(low, 0.2, kFs, 2.0);
    DesignNotch(at1, 1.0, kFs, 2.0);
    EXPECT_DOUBLE_EQ(high.b1, at196.b1);
    EXPECT_DOUBLE_EQ(high.a2, at196.a2);
    EXPECT_DOUBLE_EQ(low.b1, at1.b1);
    EXPECT_DOUBLE_EQ(low.a2, at1.a2);
    // A bad design request keeps the old coefficients instead of producing NaN.
    Biquad keep = at1;
    DesignNotch(keep, 10.0, 0.0, 2.0);
    DesignNotch(keep, 10.0, kFs, 0.0);
    EXPECT_DOUBLE_EQ(keep.b1, at1.b1);
}

TEST(BaseTorqueFilter, LowSpeedSmoothingConstant) {
    // With no user smoothing and speed_gate_upper 5: a = 0.1 s standing, 0.05 s at 2.5 m/s, none
    // above 5 m/s. One step from 0 to 1 moves by dt / (dt + a).
    struct Case {
        double speed, expectedA;
    } cases[] = {{0.0, 0.1}, {2.5, 0.05}, {6.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        BaseTorqueFilter f;
        BaseTorqueFilterParams p;
        p.steering_shaft_smoothing = 0.0;
        p.speed_gate_upper = 5.0;
        BaseTorqueFilterInput in;
        in.speed = c.speed;
        const double out = f.Filter(1.0, in, p);
        const double want = c.expectedA > 0 ? kDt / (kDt + c.expectedA) : 1.0;
        EXPECT_NEAR(out, want, 1e-9);
        EXPECT_DOUBLE_EQ(f.m_shaftSmoothing, out);
    }
}

TEST(BaseTorqueFilter, FrequencyEstimateConvergesOnSquareWave) {
    BaseTorqueFilter f;
    BaseTorqueFilterParams p;
    BaseTorqueFilterInput in;
    in.speed = 30.0;
    for (int i = 0; i < 2000; ++i) {  // 5 s of a +-1 Nm, 10 Hz square wave
        in.elapsed_time = i * kDt;
        const double x = (static_cast<int>(in.elapsed_time * 20.0) % 2 == 0) ? 1.0 : -1.0;
        f.Filter(x, in, p);
    }
    EXPECT_NEAR(f.m_torqueFrequency, 10.0, 0.3);
}

TEST(BaseTorqueFilter, FlatSpotNotchFollowsTheWheelAndStaticNotchRemovesItsTone) {
    BaseTorqueFilterParams p;
    p.flatspot_suppression = true;
    p.notch_q = 2.0;
    p.flatspot_strength = 1.0;
    BaseTorqueFilterInput in;
    in.speed = 40.0;
    in.wheel_radius_cm = 0.0;  // unknown radius: 0.33 m
    const double wheelHz = 40.0 / (2.0 * std::numbers::pi * 0.33);

    auto residual = [&](BaseTorqueFilter& f, double toneHz) {
        double peak = 0.0;
        for (int i = 0; i < 4000; ++i) {
            in.elapsed_time = i * kDt;
            double y = f.Filter(std::sin(2.0 * std::numbers::pi * toneHz * in.elapsed_time), in, p);
            if (i > 3000) peak = std::max(peak, std::fabs(y));
        }
        return peak;
    };
    BaseTorqueFilter f;
    EXPECT_LT(residual(f, wheelHz), 0.03);
    EXPECT_NEAR(f.m_wheelFrequency, wheelHz, 1e-9);

    // Half strength leaves half the tone.
    p.flatspot_strength = 0.5;
    BaseTorqueFilter half;
    EXPECT_NEAR(residual(half, wheelHz), 0.5, 0.03);

    // The static notch at 11 Hz, bandwidth 2 Hz.
    p.flatspot_suppression = false;
    p.static_notch_enabled = true;
    BaseTorqueFilter s;
    EXPECT_LT(residual(s, 11.0), 0.03);
    EXPECT_GT(residual(s, 30.0), 0.95);

    // Disabling a notch clears its history; the wheel notch also clears at 1 Hz or less.
    p.static_notch_enabled = false;
    s.Filter(0.5, in, p);
    EXPECT_EQ(s.m_staticNotch.x1, 0.0);
    p.flatspot_suppression = true;
    in.speed = 1.0;  // about 0.5 Hz
    f.Filter(0.5, in, p);
    EXPECT_EQ(f.m_flatspotNotch.y1, 0.0);
}

TEST(BaseTorqueFilter, ACorruptSampleLeavesNoTrace) {
    // With both notches on, one absurd sample must neither reach the output nor ring in the
    // notch history; shortly afterwards the filter agrees with one that never saw it.
    BaseTorqueFilterParams p;
    p.flatspot_suppression = true;
    p.static_notch_enabled = true;
    p.steering_shaft_smoothing = 0.005;
    BaseTorqueFilterInput in;
    in.speed = 40.0;
    auto torqueAt = [](int i) { return 4.0 + std::sin(i * 0.2); };
    for (double bad : {1e300, -1e300, std::numeric_limits<double>::max(), 2e4, double(NAN)}) {
        SCOPED_TRACE(bad);
        BaseTorqueFilter hit, clean;
        ShaftTorquePredictor php, pclean;
        double outHit = 0.0, outClean = 0.0;
        for (int i = 0; i < 400; ++i) {
            in.elapsed_time = i * kDt;
            const bool frame = i % 4 == 0;
            const double x = (i == 200) ? bad : torqueAt(i);
            const double predicted = PredictShaftTorque(php, x, kDt, frame);
            ASSERT_TRUE(std::isfinite(predicted));
            ASSERT_LT(std::fabs(predicted), 10.0);
            outHit = hit.Filter(predicted, in, p);
            ASSERT_TRUE(std::isfinite(outHit));
            ASSERT_LT(std::fabs(outHit), 10.0);
            outClean = clean.Filter(PredictShaftTorque(pclean, torqueAt(i), kDt, frame), in, p);
        }
        EXPECT_NEAR(outHit, outClean, 0.05);
    }
}

// A step of the 100 Hz shaft torque with each mode's gains, at the engine's 400 Hz: the
// low-latency gains are at 90 % on the step's own frame (the default only ~7.5 ms later) and
// overshoot by under 5 % (the default by 14 %); both follow a ramp once its rate is learnt.
TEST(ShaftTorque, LowLatencyGainsReachAStepOnItsFrameWithLittleOvershoot) {
    struct Case {
        const char* name;
        ShaftPredictorGains gains;
        double ms90;
        double overshoot;
    } cases[] = {{"default", kShaftGains, 7.5, 0.14}, {"low latency", kShaftGainsLowLatency, 0.0, 0.038}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaftTorquePredictor p;
        PredictShaftTorque(p, 0.0, kDt, true, c.gains);
        double peak = 0.0, ms90 = -1.0;
        for (int tick = 0; tick < 400; ++tick) {
            const double y = PredictShaftTorque(p, 1.0, kDt, tick % 4 == 0, c.gains);
            if (ms90 < 0.0 && y >= 0.9) ms90 = tick * 2.5;
            peak = std::max(peak, y);
        }
        EXPECT_DOUBLE_EQ(ms90, c.ms90);
        EXPECT_NEAR(peak - 1.0, c.overshoot, 0.005);
        EXPECT_NEAR(PredictShaftTorque(p, 1.0, kDt, true, c.gains), 1.0, 0.01) << "settled after a second";

        ShaftTorquePredictor ramp;
        double out = 0.0;
        for (int frame = 0; frame <= 200; ++frame) {
            out = PredictShaftTorque(ramp, frame * 1.0, kDt, true, c.gains);
            for (int k = 0; k < 3; ++k) PredictShaftTorque(ramp, frame * 1.0, kDt, false, c.gains);
        }
        EXPECT_NEAR(ramp.v, 100.0, 1.0);
        EXPECT_NEAR(out, 200.0, 0.2);
    }
}
