#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "ffb/StaticLoads.h"
#include "ffb/TorqueNormalization.h"
#include "ffb/VehicleClassTables.h"

#include "support/LogCapture.h"
#include "support/MapStaticLoadStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include "support/EngineTestAccess.h"
#include "support/LoggedEngine.h"

namespace {
constexpr double kDt = 0.0025;

double RunSteady(TorqueNormalization& n, double torque, double seconds, const TorqueNormalizationParams& p) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) n.UpdateReference(torque, 1.0, kDt, p);
    return n.m_structuralMult;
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
    n.ResetTorque(10.0);  // peak 10, smoothed abs torque 10
    RunSteady(n, 5.0, 10.0, p);
    const double peakBefore = n.m_sessionPeak;
    // 0.5 % per second; the first sample (0 -> 5 Nm in 2.5 ms) is too fast to count as calm.
    EXPECT_NEAR(peakBefore, 10.0 * std::pow(1.0 - 0.005 * kDt, 3999), 1e-9);

    n.UpdateReference(50.0, 1.0, kDt, p);  // > 3x the smoothed value and above 15: a spike
    EXPECT_LE(n.m_sessionPeak, peakBefore);

    // A calm rise raises the peak at once; heavy lateral G does not.
    TorqueNormalization calm;
    calm.ResetTorque(10.0);
    for (int i = 1; i <= 800; ++i) calm.UpdateReference(10.0 + i * 0.01, 1.0, kDt, p);  // 4 Nm/s
    EXPECT_NEAR(calm.m_sessionPeak, 18.0, 1e-9);
    calm.UpdateReference(18.5, 9.0, kDt, p);
    EXPECT_NEAR(calm.m_sessionPeak, 18.0, 1e-9);
    // The peak is held within 1..100 Nm.
    for (int i = 0; i < 4000; ++i) calm.UpdateReference(100.0 + i * 0.01, 1.0, kDt, p);
    EXPECT_EQ(calm.m_sessionPeak, 100.0);
}

TEST(StaticLoads, LearnsLatchesStoresAndFloors) {
    LogCapture log;
    MapStaticLoadStore store;
    StaticLoads s;
    s.m_log = log.Sink();
    s.LoadStored("Porsche 963 #6", SeedLoadForClass(1), &store);
    EXPECT_EQ(s.m_staticFront, 4750.0);
    EXPECT_FALSE(s.m_latched);

    // 10 s of learning at 10 m/s with loads 4000/3000 N moves well towards them.
    for (int i = 0; i < 4000; ++i) s.LearnStaticLoads(4000.0, 3000.0, 10.0, kDt, "Porsche 963 #6", &store);
    EXPECT_NEAR(s.m_staticFront, 4000.0 + 750.0 * std::exp(-2.0), 5.0);
    EXPECT_FALSE(s.m_latched);
    EXPECT_TRUE(store.values.empty());

    EXPECT_TRUE(s.LearnStaticLoads(4000.0, 3000.0, 20.0, kDt, "Porsche 963 #6", &store));
    EXPECT_TRUE(s.m_latched);
    EXPECT_DOUBLE_EQ(store.values.at("Porsche 963 #6"), s.m_staticFront);
    EXPECT_DOUBLE_EQ(store.values.at("Porsche 963 #6_rear"), s.m_staticRear);
    EXPECT_EQ(store.save_requests, 1);
    EXPECT_EQ(log.Count("[FFB] Latched and saved static loads for Porsche 963 #6: F="), 1u);

    // Latched: nothing moves any more.
    const double latchedFront = s.m_staticFront;
    s.LearnStaticLoads(100.0, 100.0, 10.0, kDt, "Porsche 963 #6", &store);
    EXPECT_EQ(s.m_staticFront, latchedFront);

    // Unidentified cars latch but are never stored.
    for (const char* name : {"", "Unknown"}) {
        StaticLoads u;
        u.m_log = log.Sink();
        u.LoadStored(name, SeedLoadForClass(0), &store);
        EXPECT_EQ(u.m_staticFront, 2250.0);  // a 4500 N seed starts at 2250 N per axle...
        EXPECT_TRUE(u.LearnStaticLoads(0.0, 0.0, 30.0, kDt, name, &store));  // ...and latches them at speed
        EXPECT_EQ(u.m_staticFront, 2250.0);
    }
    EXPECT_EQ(store.values.size(), 2u);

    // While learning, a load below 1000 N falls back to half the load peak reference.
    StaticLoads f;
    f.m_log = log.Sink();
    f.m_loadPeakRef = 5000.0;
    f.LearnStaticLoads(50.0, 50.0, 5.0, kDt, "x", &store);
    EXPECT_EQ(f.m_staticFront, 2500.0);
    EXPECT_EQ(f.m_staticRear, 2500.0);
}

TEST(StaticLoads, StoredValuesSurviveARestartAndBadEntriesAreIgnored) {
    LogCapture log;
    MapStaticLoadStore store;
    {
        StaticLoads first;
        first.m_log = log.Sink();
        first.LoadStored("BMW M4 LMGT3 #31", SeedLoadForClass(7), &store);
        for (int i = 0; i < 400; ++i) first.LearnStaticLoads(3600.0, 3300.0, 8.0, kDt, "BMW M4 LMGT3 #31", &store);
        first.LearnStaticLoads(3600.0, 3300.0, 16.0, kDt, "BMW M4 LMGT3 #31", &store);
        ASSERT_TRUE(first.m_latched);
    }
    StaticLoads next;  // a new session with the same table
    next.m_log = log.Sink();
    EXPECT_TRUE(next.LoadStored("BMW M4 LMGT3 #31", SeedLoadForClass(7), &store));
    EXPECT_TRUE(next.m_latched);
    EXPECT_DOUBLE_EQ(next.m_staticFront, store.values.at("BMW M4 LMGT3 #31"));
    EXPECT_DOUBLE_EQ(next.m_staticRear, store.values.at("BMW M4 LMGT3 #31_rear"));

    // Front only stored: the rear takes half the seed.
    store.values = {{"Car A", 4100.0}};
    EXPECT_TRUE(next.LoadStored("Car A", 5000.0, &store));
    EXPECT_EQ(next.m_staticRear, 2500.0);

    // A stored front load that cannot be a divisor is not used.
    for (double bad : {0.0, -10.0, double(NAN), double(INFINITY)}) {
        store.values = {{"Car B", bad}, {"Car B_rear", 3000.0}};
        EXPECT_FALSE(next.LoadStored("Car B", 5000.0, &store));
        EXPECT_FALSE(next.m_latched);
        EXPECT_EQ(next.m_staticFront, 2500.0);
    }
    EXPECT_EQ(log.Count("[FFB] Ignoring invalid stored static load Car B="), 4u);
}

TEST(StaticLoads, LoadPeakFollowsAndDecaysAboveItsFloor) {
    StaticLoads s;
    s.TrackLoadPeak(6000.0, kDt, false, true);
    EXPECT_EQ(s.m_loadPeakRef, 6000.0);
    s.TrackLoadPeak(2000.0, 1.0, false, true);
    EXPECT_EQ(s.m_loadPeakRef, 5900.0);
    s.TrackLoadPeak(9000.0, kDt, true, true);  // skipped in the call of a vehicle change
    EXPECT_EQ(s.m_loadPeakRef, 5900.0);
    s.TrackLoadPeak(2000.0, 100.0, false, true);
    EXPECT_EQ(s.m_loadPeakRef, 3000.0);
    s.m_loadPeakRef = 1000.0;  // the floor holds with the feature off too
    s.TrackLoadPeak(9000.0, kDt, false, false);
    EXPECT_EQ(s.m_loadPeakRef, 3000.0);
}

TEST(TorqueNormalization, PresetApplyStartsFromItsRimTarget) {
    auto engine = std::make_unique<FFBEngine>(LoggedEngineServices());  // applies the defaults: 10 Nm
    EXPECT_EQ(EngineTestAccess::m_norm(*engine).m_sessionPeak, 10.0);
    EXPECT_DOUBLE_EQ(EngineTestAccess::m_norm(*engine).m_structuralMult, 0.1);
    Preset p;
    p.target_rim_nm = 20.0f;
    EngineTestAccess::m_norm(*engine).m_sessionPeak = 40.0;  // learned during a session
    p.Apply(engine->SettingsForTest());
    engine->SyncDerived();  // as when the engine takes the new settings
    EXPECT_EQ(EngineTestAccess::m_norm(*engine).m_sessionPeak, 20.0);
    EXPECT_DOUBLE_EQ(EngineTestAccess::m_norm(*engine).m_structuralMult, 0.05);
}
