#include "ffb/StaticLoads.h"
#include "ffb/TorqueNormalization.h"
#include "ffb/VehicleClassTables.h"

#include "support/LogCapture.h"
#include "support/MapStaticLoadStore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double kDt = 0.0025;

double RunSteady(TorqueNormalization& n, double torque, double seconds, const TorqueNormalizationParams& p) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) n.Update(torque, 1.0, kDt, p);
    return n.structural_multiplier;
}
}  // namespace

TEST(TorqueNormalization, MultiplierConvergesToTheReference) {
    struct Case {
        const char* name;
        int source;
        bool dynamic;
        double expected;
    } cases[] = {
        {"rim target", 0, false, 1.0 / 10.0},
        {"wheelbase max, dynamic off", 1, false, 1.0 / 15.0},
        {"wheelbase max, dynamic on", 1, true, 1.0 / 15.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TorqueNormalizationParams p;
        p.torque_source = c.source;
        p.dynamic_normalization_enabled = c.dynamic;
        TorqueNormalization n;  // starts at 0.04
        // One time constant (0.25 s) covers 1 - 1/e of the way.
        const double tau = RunSteady(n, 5.0, 0.25, p);
        EXPECT_NEAR((tau - 0.04) / (c.expected - 0.04), 1.0 - std::exp(-1.0), 0.01);
        EXPECT_NEAR(RunSteady(n, 5.0, 3.0, p), c.expected, 1e-4);
    }
}

TEST(TorqueNormalization, SessionPeakIgnoresSpikesAndDecaysSlowly) {
    TorqueNormalizationParams p;
    p.dynamic_normalization_enabled = true;
    TorqueNormalization n;
    n.Reset(10.0);  // peak 10, smoothed abs torque 10
    RunSteady(n, 5.0, 10.0, p);
    const double peakBefore = n.session_peak;
    // 0.5 % per second; the first sample (0 -> 5 Nm in 2.5 ms) is too fast to count as calm.
    EXPECT_NEAR(peakBefore, 10.0 * std::pow(1.0 - 0.005 * kDt, 3999), 1e-9);

    n.Update(50.0, 1.0, kDt, p);  // > 3x the smoothed value and above 15: a spike
    EXPECT_LE(n.session_peak, peakBefore);

    // A calm rise raises the peak at once; heavy lateral G does not.
    TorqueNormalization calm;
    calm.Reset(10.0);
    for (int i = 1; i <= 800; ++i) calm.Update(10.0 + i * 0.01, 1.0, kDt, p);  // 4 Nm/s
    EXPECT_NEAR(calm.session_peak, 18.0, 1e-9);
    calm.Update(18.5, 9.0, kDt, p);
    EXPECT_NEAR(calm.session_peak, 18.0, 1e-9);
    // The peak is held within 1..100 Nm.
    for (int i = 0; i < 4000; ++i) calm.Update(100.0 + i * 0.01, 1.0, kDt, p);
    EXPECT_EQ(calm.session_peak, 100.0);
}

TEST(StaticLoads, LearnsLatchesStoresAndFloors) {
    LogCapture log;
    MapStaticLoadStore store;
    StaticLoads s;
    s.Load("Porsche 963 #6", SeedLoadForClass(1), &store);
    EXPECT_EQ(s.front, 4750.0);
    EXPECT_FALSE(s.latched);

    // 10 s of learning at 10 m/s with loads 4000/3000 N moves well towards them.
    for (int i = 0; i < 4000; ++i) s.Update(4000.0, 3000.0, 10.0, kDt, "Porsche 963 #6", &store);
    EXPECT_NEAR(s.front, 4000.0 + 750.0 * std::exp(-2.0), 5.0);
    EXPECT_FALSE(s.latched);
    EXPECT_TRUE(store.values.empty());

    EXPECT_TRUE(s.Update(4000.0, 3000.0, 20.0, kDt, "Porsche 963 #6", &store));
    EXPECT_TRUE(s.latched);
    EXPECT_DOUBLE_EQ(store.values.at("Porsche 963 #6"), s.front);
    EXPECT_DOUBLE_EQ(store.values.at("Porsche 963 #6_rear"), s.rear);
    EXPECT_EQ(store.save_requests, 1);
    EXPECT_EQ(log.Count("[FFB] Latched and saved static loads for Porsche 963 #6: F="), 1u);

    // Latched: nothing moves any more.
    const double latchedFront = s.front;
    s.Update(100.0, 100.0, 10.0, kDt, "Porsche 963 #6", &store);
    EXPECT_EQ(s.front, latchedFront);

    // Unidentified cars latch but are never stored.
    for (const char* name : {"", "Unknown"}) {
        StaticLoads u;
        u.Load(name, SeedLoadForClass(0), &store);
        EXPECT_EQ(u.front, 2250.0);  // a 4500 N seed starts at 2250 N per axle...
        EXPECT_TRUE(u.Update(0.0, 0.0, 30.0, kDt, name, &store));  // ...and latches them at speed
        EXPECT_EQ(u.front, 2250.0);
    }
    EXPECT_EQ(store.values.size(), 2u);

    // While learning, a load below 1000 N falls back to half the load peak reference.
    StaticLoads f;
    f.load_peak_reference = 5000.0;
    f.Update(50.0, 50.0, 5.0, kDt, "x", &store);
    EXPECT_EQ(f.front, 2500.0);
    EXPECT_EQ(f.rear, 2500.0);
}

TEST(StaticLoads, StoredValuesSurviveARestartAndBadEntriesAreIgnored) {
    LogCapture log;
    MapStaticLoadStore store;
    {
        StaticLoads first;
        first.Load("BMW M4 LMGT3 #31", SeedLoadForClass(7), &store);
        for (int i = 0; i < 400; ++i) first.Update(3600.0, 3300.0, 8.0, kDt, "BMW M4 LMGT3 #31", &store);
        first.Update(3600.0, 3300.0, 16.0, kDt, "BMW M4 LMGT3 #31", &store);
        ASSERT_TRUE(first.latched);
    }
    StaticLoads next;  // a new session with the same table
    EXPECT_TRUE(next.Load("BMW M4 LMGT3 #31", SeedLoadForClass(7), &store));
    EXPECT_TRUE(next.latched);
    EXPECT_DOUBLE_EQ(next.front, store.values.at("BMW M4 LMGT3 #31"));
    EXPECT_DOUBLE_EQ(next.rear, store.values.at("BMW M4 LMGT3 #31_rear"));

    // Front only stored: the rear takes half the seed.
    store.values = {{"Car A", 4100.0}};
    EXPECT_TRUE(next.Load("Car A", 5000.0, &store));
    EXPECT_EQ(next.rear, 2500.0);

    // A stored front load that cannot be a divisor is not used.
    for (double bad : {0.0, -10.0, double(NAN), double(INFINITY)}) {
        store.values = {{"Car B", bad}, {"Car B_rear", 3000.0}};
        EXPECT_FALSE(next.Load("Car B", 5000.0, &store));
        EXPECT_FALSE(next.latched);
        EXPECT_EQ(next.front, 2500.0);
    }
    EXPECT_EQ(log.Count("[FFB] Ignoring invalid stored static load Car B="), 4u);
}

TEST(StaticLoads, LoadPeakFollowsAndDecaysAboveItsFloor) {
    StaticLoadParams on;
    on.auto_load_normalization_enabled = true;
    StaticLoads s;
    s.UpdateLoadPeak(6000.0, kDt, false, on);
    EXPECT_EQ(s.load_peak_reference, 6000.0);
    s.UpdateLoadPeak(2000.0, 1.0, false, on);
    EXPECT_EQ(s.load_peak_reference, 5900.0);
    s.UpdateLoadPeak(9000.0, kDt, true, on);  // skipped in the call of a vehicle change
    EXPECT_EQ(s.load_peak_reference, 5900.0);
    s.UpdateLoadPeak(2000.0, 100.0, false, on);
    EXPECT_EQ(s.load_peak_reference, 3000.0);
    StaticLoadParams off;
    s.load_peak_reference = 1000.0;  // the floor holds with the feature off too
    s.UpdateLoadPeak(9000.0, kDt, false, off);
    EXPECT_EQ(s.load_peak_reference, 3000.0);
}
