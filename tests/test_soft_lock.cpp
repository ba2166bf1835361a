// Soft lock: the spring and damping beyond full lock, and its log messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffb/SoftLock.h"
#include "game/SharedMemoryLayout.h"
#include "support/LogCapture.h"

namespace {

double SoftLockAt(SoftLock& lock, const FfbSettings& s, double steering, double velocity = 0.0) {
    VehicleTelemetry t{};
    t.mSteeringRaw = steering;
    EffectContext c;
    c.dt = 0.0025;
    c.soft_lock = 123.0;  // must be overwritten
    lock.Apply(s, t, velocity, c);
    return c.soft_lock;
}

}  // namespace

TEST(SoftLock, SpringBeyondFullLockPushesTowardsCentre) {
    FfbSettings s;  // stiffness 20, wheelbase 15 Nm
    const double w = s.wheelbase_max_nm;
    struct Case {
        float stiffness;
        double steering;
        double expected;
    };
    const Case cases[] = {
        {20.0f, 1.0, 0.0},  // at full lock exactly: nothing
        {20.0f, 0.5, 0.0},
        {20.0f, 1.001, -0.4 * 2.0 * w},  // 0.001 of the 0.0025 to saturation
        {20.0f, -1.001, 0.4 * 2.0 * w},
        {20.0f, 1.01, -2.0 * w},        // saturated
        {0.2f, 1.025, -0.5 * 2.0 * w},  // below 1 counts as 1: saturates 0.05 beyond lock
        {0.2f, 1.06, -2.0 * w},
    };
    for (const Case& c : cases) {
        s.soft_lock_stiffness = c.stiffness;
        SoftLock lock;
        EXPECT_NEAR(SoftLockAt(lock, s, c.steering), c.expected, 1e-6) << c.stiffness << " " << c.steering;
    }
}

TEST(SoftLock, DampingIsLimitedToHalfTheWheelbase) {
    FfbSettings s;
    s.soft_lock_damping = 1.0f;
    const double w = s.wheelbase_max_nm;
    SoftLock lock;
    // Just beyond lock (spring 0.4 * 2W) while turning further out at 2 rad/s: damping 0.2 W adds.
    EXPECT_NEAR(SoftLockAt(lock, s, 1.001, 2.0), -(0.8 * w + 0.2 * w), 1e-6);
    EXPECT_NEAR(SoftLockAt(lock, s, 1.001, 100.0), -(0.8 * w + 0.5 * w), 1e-6);
    EXPECT_NEAR(SoftLockAt(lock, s, 1.001, -100.0), -(0.8 * w - 0.5 * w), 1e-6);
}

TEST(SoftLock, OffWhenDisabledOrSteeringNotFinite) {
    FfbSettings s;
    SoftLock lock;
    EXPECT_EQ(SoftLockAt(lock, s, std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(SoftLockAt(lock, s, std::numeric_limits<double>::infinity()), 0.0);
    s.soft_lock_enabled = false;
    EXPECT_EQ(SoftLockAt(lock, s, 1.5), 0.0);
    EXPECT_FALSE(lock.m_engaged);
}

TEST(SoftLock, MessagesOncePerEntryAndInfluenceWithHysteresis) {
    LogCapture log;

    FfbSettings s;
    s.wheelbase_max_nm = 4.0f;  // spring up to 8 Nm
    s.soft_lock_damping = 0.0f;
    SoftLock lock;
    lock.SetLog(log.Sink());
    SoftLockAt(lock, s, 1.01);  // 8 Nm: engaged, significant
    SoftLockAt(lock, s, 1.02);
    SoftLockAt(lock, s, 1.0011);  // 3.52 Nm: below 4, re-armed
    SoftLockAt(lock, s, 1.01);    // significant again
    SoftLockAt(lock, s, 1.0014);  // 4.48 Nm: between 4 and 5, stays reported
    SoftLockAt(lock, s, 1.01);
    SoftLockAt(lock, s, 0.9);  // back within lock
    SoftLockAt(lock, s, 0.8);
    SoftLockAt(lock, s, -1.01);  // the other end stop

    EXPECT_EQ(log.Count("[Safety] Soft Lock Engaged: Steering 101.0%"), 1u);
    EXPECT_EQ(log.Count("[Safety] Soft Lock Engaged: Steering -101.0%"), 1u);
    EXPECT_EQ(log.Count("[Safety] Soft Lock Disengaged"), 1u);
    EXPECT_EQ(log.Count("[Safety] Soft Lock Significant Influence: -8.0 Nm"), 2u);
    EXPECT_EQ(log.Count("[Safety] Soft Lock Significant Influence: 8.0 Nm"), 1u);
}
