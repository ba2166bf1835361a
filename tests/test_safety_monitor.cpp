#include "ffb/SafetyMonitor.h"
#include "game/SharedMemoryLayout.h"
#include "settings/Settings.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kDt = 0.0025;

struct LimiterCase {
    const char* name;
    bool restricted;
    bool inWindow;
    std::vector<double> expected;  // outputs for a held input of 1.0, starting from 0
};

}  // namespace

TEST(SafetyMonitorLimiter, RateDependsOnRestrictionAndWindow) {
    const LimiterCase cases[] = {
        {"unrestricted passes a full step at once", false, false, {1.0, 1.0}},
        {"restricted rises 0.25 per sample", true, false, {0.25, 0.5, 0.75, 1.0, 1.0}},
        {"window with 1 s full scale", false, true, {0.0025, 0.005, 0.0075}},
        {"window overrides restriction too", true, true, {0.0025, 0.005}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FfbSettings mSet;
        SafetyMonitor m(mSet);
        mSet.immediate_spike_threshold = 1e9f;  // no triggers: only the rate limit is under test
        mSet.spike_detection_threshold = 1e9f;
        mSet.safety_window_duration = 10.0f;
        if (c.inWindow) m.Trigger("test", 0.0);
        for (double want : c.expected) EXPECT_NEAR(m.Process(1.0, kDt, c.restricted), want, 1e-9);
    }
}

TEST(SafetyMonitorLimiter, MassiveSpikeOpensWindowAndIsThrottled) {
    LogCapture log;
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.SetLog(log.Sink());
    VehicleTelemetry clock{};
    clock.mElapsedTime = 10.0;
    m.SetClock(&clock);
    mSet.safety_window_duration = 0.5f;

    // 4 units in one sample is 1600 u/s, above the 1500 u/s default.
    double out = m.Process(4.0, kDt, false);
    EXPECT_TRUE(m.InWindow());
    EXPECT_NEAR(out, 2.5, 1e-9);  // the sample that triggers is still limited by the old rate
    EXPECT_EQ(log.Count("[Safety] Massive Spike! Rate: 1600 u/s (Limit: 1500). Triggering Safety."), 1u);
    EXPECT_EQ(log.Count("[Safety] Triggered Safety Window (0.5s). Reason: Massive Spike"), 1u);

    // Below the immediate threshold nothing is logged as a massive spike.
    FfbSettings quietSet;
    SafetyMonitor quiet(quietSet);
    quiet.SetLog(log.Sink());
    quietSet.safety_window_duration = 0.5f;
    quiet.Process(3.7, kDt, false);  // 1480 u/s
    EXPECT_FALSE(quiet.InWindow());

    // Another spike within 5 s of game time re-triggers silently; after 5 s it is logged again.
    clock.mElapsedTime = 12.0;
    m.Process(-4.0, kDt, false);
    clock.mElapsedTime = 15.5;
    m.Process(-10.0, kDt, false);
    EXPECT_EQ(log.Count("[Safety] Massive Spike!"), 2u);
}

TEST(SafetyMonitorLimiter, SustainedSlewCounterDecaysInsteadOfResetting) {
    LogCapture log;
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.SetLog(log.Sink());
    VehicleTelemetry clock{};
    clock.mElapsedTime = 1.0;
    m.SetClock(&clock);
    mSet.safety_window_duration = 0.5f;
    // Alternating 0 / 1.5 is 600 u/s per sample: above 500, below 1500.
    double level = 0.0;
    auto high = [&] {
        level = level == 0.0 ? 1.5 : 0.0;
        m.Process(level, kDt, false);
    };
    auto quiet = [&] { m.Process(level, kDt, false); };

    for (int i = 0; i < 4; ++i) high();
    EXPECT_FALSE(m.InWindow());
    quiet();  // 4 -> 3
    high();   // 4
    EXPECT_FALSE(m.InWindow());
    high();  // 5: triggers (a reset counter would still be at 2)
    EXPECT_TRUE(m.InWindow());
    EXPECT_EQ(m.m_limiter.m_spikeCounter, 0);
    EXPECT_EQ(log.Count("[Safety] Sustained High Slew (600 u/s). Triggering Safety."), 1u);
    EXPECT_EQ(log.Count("Reason: High Spike"), 1u);
}

TEST(SafetyMonitorLimiter, NonFiniteInputGivesZeroAndClearsLastOutput) {
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.Process(0.5, kDt, false);
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(m.Process(bad, kDt, false), 0.0);
        EXPECT_EQ(m.m_limiter.m_last, 0.0);
        EXPECT_NEAR(m.Process(0.5, kDt, false), 0.5, 1e-12);  // the next good sample goes through
    }
    m.m_limiter.m_last = NAN;  // poisoned from elsewhere
    EXPECT_EQ(m.Process(0.3, kDt, false), 0.0);
    EXPECT_NEAR(m.Process(0.3, kDt, false), 0.3, 1e-12);
}

TEST(SafetyMonitorWindow, GainReductionSmoothsFromTheLastCommandAndCountsDown) {
    LogCapture log;
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.SetLog(log.Sink());
    mSet.safety_window_duration = 0.01f;  // four samples
    mSet.safety_gain_reduction = 0.5f;
    mSet.safety_smoothing_tau = 0.0025f;  // alpha = 0.5 at 2.5 ms
    mSet.immediate_spike_threshold = 1e9f;
    mSet.spike_detection_threshold = 1e9f;
    EXPECT_EQ(m.ApplyGainReduction(0.8, kDt), 0.8);  // no window: unchanged

    m.Process(0.6, kDt, false);  // the wheel's last command
    m.Trigger("FFB Unmuted", 1.0);
    // Halfway from 0.6 towards 0.4 on the first sample already: no step into the window.
    double out = m.ApplyGainReduction(0.8, kDt);
    EXPECT_NEAR(out, 0.5, 1e-6);
    m.HandOver(out);
    EXPECT_NEAR(m.Process(out, kDt, false), 0.5, 1e-6);  // the limiter continues from the hand-over
    out = m.ApplyGainReduction(0.0, kDt);
    EXPECT_NEAR(out, 0.25, 1e-6);
    m.HandOver(out);
    m.Process(out, kDt, false);
    EXPECT_EQ(log.Count("[Safety] Exited Safety Mode"), 0u);
    m.ApplyGainReduction(0.0, kDt);
    m.ApplyGainReduction(0.0, kDt);
    EXPECT_FALSE(m.InWindow());
    EXPECT_EQ(log.Count("[Safety] Exited Safety Mode"), 1u);
    EXPECT_EQ(m.ApplyGainReduction(0.8, kDt), 0.8);

    // The engine inverts after the reduction: the last command is converted across it.
    FfbSettings iSet;
    SafetyMonitor inv(iSet);
    inv.SetLog(log.Sink());
    iSet.safety_window_duration = 1.0f;
    iSet.safety_gain_reduction = 0.5f;
    iSet.safety_smoothing_tau = 0.0025f;
    inv.Process(-0.6, kDt, false);  // the wheel got -0.6 for an engine force of +0.6
    inv.Trigger("Lost Frames", 1.0);
    EXPECT_NEAR(inv.ApplyGainReduction(0.8, kDt, -1.0), 0.5, 1e-6);
    // A call outside a window hands nothing over.
    inv.HandOver(-0.5);
    inv.HandOver(0.9);
    EXPECT_NEAR(inv.LastOutput(), -0.5, 1e-12);
}

TEST(SafetyMonitorWindow, TriggerMessagesAndZeroDuration) {
    LogCapture log;
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.SetLog(log.Sink());
    VehicleTelemetry clock{};
    clock.mElapsedTime = 100.0;
    m.SetClock(&clock);
    mSet.safety_window_duration = 2.0f;

    m.Trigger("Lost Frames");  // the clock supplies the time
    EXPECT_EQ(m.m_currentTime, 100.0);
    clock.mElapsedTime = 100.5;
    m.Trigger("Lost Frames");  // same reason within 1 s: silent
    clock.mElapsedTime = 101.6;
    m.Trigger("Lost Frames");         // more than 1 s after the last message
    m.Trigger("Control Transition");  // a new reason is always logged
    EXPECT_EQ(log.Count("Reason: Lost Frames (Subsequent)"), 1u);
    EXPECT_EQ(log.Count("[Safety] Triggered Safety Window (2.0s). Reason: Lost Frames\n"), 1u);
    EXPECT_EQ(log.Count("Reason: Control Transition"), 1u);
    EXPECT_DOUBLE_EQ(m.m_window.m_remaining, 2.0);

    // A reason longer than the buffer is cut, and repeating it is still recognised as the same.
    const std::string longReason(100, 'r');
    m.Trigger(longReason.c_str());
    m.Trigger(longReason.c_str());
    EXPECT_EQ(std::string(m.m_window.m_lastReason), std::string(63, 'r'));
    EXPECT_EQ(log.Count(std::string(63, 'r')), 1u);

    FfbSettings offSet;
    SafetyMonitor off(offSet);
    off.SetLog(log.Sink());
    offSet.safety_window_duration = 0.0f;
    off.Trigger("FFB Unmuted", 5.0);
    EXPECT_FALSE(off.InWindow());
    EXPECT_EQ(log.Count("[Safety] Triggered Safety Window (0.0s). Reason: FFB Unmuted"), 1u);
    // Without a window, a trigger repeated on every sample still logs once a second at most.
    for (int i = 1; i <= 800; ++i) off.Trigger("Massive Spike", 5.0 + i * kDt);  // 2 s of samples
    EXPECT_EQ(log.Count("Reason: Massive Spike"), 2u);
}

TEST(SafetyMonitorClock, OwnTimeAdvancesWithoutAClock) {
    LogCapture log;
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.SetLog(log.Sink());
    // Spikes 6 s apart on the monitor's own time: both are reported.
    m.Process(4.0, kDt, false);
    for (int i = 0; i < 2400; ++i) m.Process(m.m_limiter.m_last, kDt, false);
    m.Process(m.m_limiter.m_last - 4.0, kDt, false);
    EXPECT_NEAR(m.m_currentTime, 2402 * kDt, 1e-9);
    EXPECT_EQ(log.Count("[Safety] Massive Spike!"), 2u);
}

TEST(SafetyMonitorFullLock, LogsAfterOneSecondThrottledToFiveSeconds) {
    LogCapture log;
    FfbSettings mSet;
    SafetyMonitor m(mSet);
    m.SetLog(log.Sink());
    VehicleTelemetry clock{};
    clock.mElapsedTime = 50.0;
    m.SetClock(&clock);
    auto hold = [&](double seconds, double steering, double force) {
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5); ++i) {
            clock.mElapsedTime += kDt;
            m.CheckFullLock(steering, force, kDt);
        }
    };
    hold(0.9, 0.97, -0.9);
    EXPECT_EQ(log.Count("Full Tock"), 0u);
    hold(0.2, 0.97, -0.9);
    EXPECT_EQ(log.Count("[Safety] Full Tock Detected: Force -0.90 at 97.0% lock"), 1u);
    hold(3.0, 0.97, -0.9);  // keeps detecting, but the message waits 5 s
    EXPECT_EQ(log.Count("Full Tock"), 1u);
    hold(3.0, 0.97, -0.9);
    EXPECT_EQ(log.Count("Full Tock"), 2u);

    // Light force or moderate steering let the timer decay rather than count.
    FfbSettings dSet;
    SafetyMonitor d(dSet);
    d.SetLog(log.Sink());
    d.CheckFullLock(1.0, 1.0, 0.5);
    d.CheckFullLock(0.5, 1.0, 0.2);
    EXPECT_NEAR(d.m_fullLockTimer, 0.3, 1e-12);
    d.CheckFullLock(1.0, 0.5, 1.0);
    EXPECT_EQ(d.m_fullLockTimer, 0.0);
}

TEST(SafetyMonitorPermission, OnlyThePlayersOwnRunningCar) {
    struct Case {
        const char* name;
        uint8_t isPlayer;
        int8_t control;
        uint8_t inGarage;
        int8_t finish;
        bool allowed;
    } cases[] = {
        {"player driving", 1, 0, 0, 0, true},
        {"finished car still drives", 1, 0, 0, 1, true},
        {"any non-zero byte means player", 7, 0, 0, 0, true},
        {"AI controlled", 1, 1, 0, 0, false},
        {"remote", 1, 2, 0, 0, false},
        {"in garage stall", 1, 0, 1, 0, false},
        {"disqualified", 1, 0, 0, 3, false},
        {"not the player's", 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleScoring v{};
        v.mIsPlayer = c.isPlayer;
        v.mControl = c.control;
        v.mInGarageStall = c.inGarage;
        v.mFinishStatus = c.finish;
        EXPECT_EQ(SafetyMonitor::IsFfbAllowed(v), c.allowed);
    }
}
