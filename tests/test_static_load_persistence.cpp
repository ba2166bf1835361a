// Static loads across vehicle changes and restarts of the engine, through the engine's services
// as the program binds them to the configuration's static-load table.
#include "config/Config.h"
#include "ffb/FFBEngine.h"

#include "support/CarRecord.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include "support/EngineTestAccess.h"
#include "support/LoggedEngine.h"

namespace {

std::map<std::string, double> g_table;  // stands in for [StaticLoads]
bool g_saveRequested = false;           // and for the configuration's save request

bool GetLoad(void*, const char* key, double* value) {
    auto it = g_table.find(key);
    if (it == g_table.end()) return false;
    *value = it->second;
    return true;
}
void SetLoad(void*, const char* key, double value) { g_table[key] = value; }
void RequestSave(void*) { g_saveRequested = true; }

std::unique_ptr<FFBEngine> NewEngine() {
    EngineServices services = LoggedEngineServices();
    services.get_static_load = GetLoad;
    services.set_static_load = SetLoad;
    services.request_save = RequestSave;
    return std::make_unique<FFBEngine>(services);
}

// Drives for `seconds` at `speed`, continuing the call counter.
void Drive(FFBEngine& e, int& call, double seconds, double speed, const char* cls, const char* name) {
    for (int n = 0; n < static_cast<int>(seconds / 0.0025); ++n, ++call) {
        VehicleTelemetry t = MovingCar(call, speed, name);
        e.CalculateForce(&t, cls, name, 0.0f, true, 0.0025, 0);
    }
}

constexpr const char* kCar = "BMW M4 LMGT3 #31";

}  // namespace

TEST(StaticLoadPersistence, LearnedLatchedStoredAndLoadedAfterARestart) {
    LogCapture log;
    g_table.clear();
    g_saveRequested = false;
    int call = 0;
    double learnedFront = 0.0, learnedRear = 0.0;
    {
        auto first = NewEngine();
        Drive(*first, call, 0.01, 8.0, "GT3", kCar);
        EXPECT_EQ(EngineTestAccess::m_norm(*first).m_vehicleClass, 7);
        EXPECT_EQ(EngineTestAccess::m_norm(*first).m_loadPeakRef, 5000.0);
        EXPECT_EQ(log.Count("[FFB] No saved load for BMW M4 LMGT3 #31. Learning required."), 1u);
        EXPECT_EQ(log.Count("[FFB] Vehicle Identification -> Detected Class: LMGT3 | Seed Load: 5000.00N (Raw -> "
                            "Class: 'GT3', Name: 'BMW M4 LMGT3 #31')"),
                  1u);

        Drive(*first, call, 4.0, 8.0, "GT3", kCar);  // learning between 2 and 15 m/s
        EXPECT_FALSE(EngineTestAccess::m_norm(*first).m_latched);
        EXPECT_FALSE(g_saveRequested);
        Drive(*first, call, 0.1, 20.0, "GT3", kCar);  // at speed: latched and stored
        ASSERT_TRUE(EngineTestAccess::m_norm(*first).m_latched);
        learnedFront = EngineTestAccess::m_norm(*first).m_staticFront;
        learnedRear = EngineTestAccess::m_norm(*first).m_staticRear;
        // 4 s with a 5 s time constant from the 2500 N seed towards the ~4200 N measured.
        EXPECT_NEAR(learnedFront, 2500.0 + 1700.0 * (1.0 - std::exp(-0.8)), 100.0);
        EXPECT_DOUBLE_EQ(g_table.at(kCar), learnedFront);
        EXPECT_DOUBLE_EQ(g_table.at(std::string(kCar) + "_rear"), learnedRear);
        EXPECT_TRUE(g_saveRequested);
        EXPECT_EQ(log.Count("[FFB] Latched and saved static loads for BMW M4 LMGT3 #31"), 1u);
    }

    auto second = NewEngine();  // the next session
    Drive(*second, call, 0.01, 8.0, "GT3", kCar);
    EXPECT_TRUE(EngineTestAccess::m_norm(*second).m_latched);
    EXPECT_DOUBLE_EQ(EngineTestAccess::m_norm(*second).m_staticFront, learnedFront);
    EXPECT_DOUBLE_EQ(EngineTestAccess::m_norm(*second).m_staticRear, learnedRear);
    EXPECT_EQ(log.Count("[FFB] Loaded persistent static loads for BMW M4 LMGT3 #31"), 1u);
    Drive(*second, call, 2.0, 8.0, "GT3", kCar);  // latched: slow driving learns nothing
    EXPECT_DOUBLE_EQ(EngineTestAccess::m_norm(*second).m_staticFront, learnedFront);
}

TEST(StaticLoadPersistence, VehicleChangeReseedsAndSettingsResetRestoresTheClassSeed) {
    LogCapture log;
    g_table.clear();
    int call = 0;
    auto e = NewEngine();
    e->SettingsForTest().auto_load_normalization_enabled = true;
    Drive(*e, call, 1.0, 30.0, "GT3", kCar);
    EXPECT_TRUE(EngineTestAccess::m_norm(*e).m_latched);  // at speed from the start: the seeded 2500 N latch at once
    EXPECT_EQ(EngineTestAccess::m_norm(*e).m_staticFront, 2500.0);
    // The measured ~4500 N stay below the 5000 N seed, which so falls by 100 N per second.
    EXPECT_NEAR(EngineTestAccess::m_norm(*e).m_loadPeakRef, 4900.0, 1.0);

    // A different, unidentified car: class seed 4500 N, per-vehicle warnings cleared.
    EngineTestAccess::m_grip(*e).m_front.grip_missing_warned = true;
    Drive(*e, call, 0.01, 30.0, "", "Mystery Car");
    EXPECT_EQ(EngineTestAccess::m_norm(*e).m_vehicleClass, 0);
    EXPECT_EQ(EngineTestAccess::m_norm(*e).m_staticFront, 2250.0);
    EXPECT_FALSE(EngineTestAccess::m_grip(*e).m_front.grip_missing_warned);
    EXPECT_EQ(log.Count("Detected Class: Unknown | Seed Load: 4500.00N (Raw -> Class: 'Unknown', Name: 'Mystery Car')"),
              1u);

    // Loads above the seed raise the peak reference; the settings panel's reset brings it back.
    EngineTestAccess::m_norm(*e).m_loadPeakRef = 9000.0;
    EngineTestAccess::m_norm(*e).m_structuralMult = 0.5;
    e->ResetNormalization();
    EXPECT_EQ(EngineTestAccess::m_norm(*e).m_loadPeakRef, 4500.0);
    EXPECT_NEAR(EngineTestAccess::m_norm(*e).m_structuralMult, 1.0 / 10.0, 1e-9);
    EXPECT_EQ(EngineTestAccess::m_norm(*e).m_sessionPeak, 10.0);
    EXPECT_TRUE(EngineTestAccess::m_norm(*e).m_latched);  // Mystery Car latched its seeds above and was stored
    // Once through the vehicle change above, once from the panel.
    EXPECT_EQ(log.Count("[FFB] Normalization state reset. Structural Peak: 10.00 Nm | Load Peak: 4500.00 N"), 2u);
}

TEST(StaticLoadPersistence, SurvivesARestartThroughConfigIni) {
    LogCapture log;
    const std::string path = std::string(RIMTOR_BINARY_DIR) + "/static_loads_restart.ini";
    std::remove(path.c_str());
    auto configEngine = [](Config& config) {
        EngineServices services = LoggedEngineServices();
        services.store = &config;
        services.get_static_load = [](void* c, const char* k, double* v) {
            return static_cast<Config*>(c)->GetStaticLoad(k, *v);
        };
        services.set_static_load = [](void* c, const char* k, double v) {
            static_cast<Config*>(c)->SetStaticLoad(k, v);
        };
        return std::make_unique<FFBEngine>(services);
    };
    int call = 0;
    double front = 0.0, rear = 0.0;
    {
        Config firstRun;
        auto first = configEngine(firstRun);
        Drive(*first, call, 3.0, 10.0, "GT3", kCar);
        Drive(*first, call, 0.1, 25.0, "GT3", kCar);
        ASSERT_TRUE(EngineTestAccess::m_norm(*first).m_latched);
        front = EngineTestAccess::m_norm(*first).m_staticFront;
        rear = EngineTestAccess::m_norm(*first).m_staticRear;
        ASSERT_TRUE(firstRun.Save(first->Settings(), path));
    }

    Config secondRun;  // a new process starts with an empty table
    auto second = configEngine(secondRun);
    secondRun.Load(second->SettingsForTest(), path);
    Drive(*second, call, 0.01, 10.0, "GT3", kCar);
    EXPECT_TRUE(EngineTestAccess::m_norm(*second).m_latched);
    EXPECT_NEAR(EngineTestAccess::m_norm(*second).m_staticFront, front, 0.01);
    EXPECT_NEAR(EngineTestAccess::m_norm(*second).m_staticRear, rear, 0.01);
    std::remove(path.c_str());
}
