// The force pipeline: core-input mute, frames and time steps, mute and control transitions, the
// torque source, minimum force and inversion, clamping, missing-data detection, vehicle changes,
// and the output for corrupt records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine_fixture.h"
#include "support/EngineTestAccess.h"
#include "support/LoggedEngine.h"

using namespace engine_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(CalculateForce, WithoutRecordReturnsZero) {
    FFBEngine e{LoggedEngineServices()};
    EXPECT_EQ(e.CalculateForce(nullptr, "Hypercar", "Car", 0.5f, true, 0.0025, 0), 0.0);
    EXPECT_TRUE(e.TakeSnapshots().empty());
}

// A NaN torque at 400 Hz must not flood the log: one message per 5 s of game time. The call
// changes nothing and publishes nothing.
TEST(CalculateForce, CoreNaNMutesTheCallAndIsReportedOncePerFiveSeconds) {
    LogReader log;
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    d.Run(8);
    e.TakeSnapshots();
    const double lastElapsed = EngineTestAccess::m_lastElapsedTime(e);

    d.t.mSteeringShaftTorque = kNaN;
    d.t.mElapsedTime = 20.0;
    int calls = 0;
    for (; d.t.mElapsedTime < 32.0; ++calls) {
        EXPECT_EQ(d.Step(), 0.0);
        d.t.mElapsedTime += 0.0025;
    }
    EXPECT_GT(calls, 2000);
    // Messages at 20, just past 25 and just past 30 s.
    EXPECT_EQ(LogReader::Count(log.New(), "[Diag] Core Physics NaN/Inf detected!"), 3);
    EXPECT_TRUE(e.TakeSnapshots().empty());
    EXPECT_EQ(EngineTestAccess::m_lastElapsedTime(e), lastElapsed);

    // Each core input on its own mutes the call.
    struct Case {
        const char* what;
        void (*spoil)(VehicleTelemetry&, float&);
    };
    const Case cases[] = {
        {"steering", [](VehicleTelemetry& t, float&) { t.mSteeringRaw = kInf; }},
        {"yaw rate", [](VehicleTelemetry& t, float&) { t.mLocalAngularVelocity[1] = kNaN; }},
        {"lateral accel", [](VehicleTelemetry& t, float&) { t.mLocalAcceleration[0] = -kInf; }},
        {"longitudinal accel", [](VehicleTelemetry& t, float&) { t.mLocalAcceleration[2] = kNaN; }},
        {"game torque", [](VehicleTelemetry&, float& g) { g = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        FFBEngine fresh{LoggedEngineServices()};
        Driver dr{fresh};
        dr.Run(8);
        c.spoil(dr.t, dr.gameTorque);
        fresh.SettingsForTest().torque_source = 1;  // the game torque then matters too
        EXPECT_EQ(dr.Step(), 0.0) << c.what;
    }
}

TEST(CalculateForce, NewFrameAndTimeStepRules) {
    struct Case {
        const char* what;
        double dt;
        bool sameElapsed;
        double gameDeltaTime;
        bool newFrame;
        double used;
    };
    const Case cases[] = {
        {"loop step, no new game frame", 0.0025, true, 0.01, false, 0.0025},
        {"loop step, new game frame", 0.0025, false, 0.01, true, 0.0025},
        {"no step given: the game's", 0.0, false, 0.01, true, 0.01},
        {"no step given, same frame: still the game's", 0.0, true, 0.01, true, 0.01},
        {"no step anywhere: the default", 0.0, false, 0.0, true, 0.0025},
        {"tiny step: the default", 0.00005, false, 0.01, true, 0.0025},
        {"negative step, game's NaN: the default", -1.0, false, kNaN, true, 0.0025},
    };
    for (const Case& c : cases) {
        FFBEngine e{LoggedEngineServices()};
        VehicleTelemetry t = MovingCar();
        e.CalculateForce(&t, "Hypercar", "Car", 0.0f, true, 0.0025, 0);
        if (!c.sameElapsed) t.mElapsedTime += 0.01;
        t.mDeltaTime = c.gameDeltaTime;
        e.CalculateForce(&t, "Hypercar", "Car", 0.0f, true, c.dt, 0);
        EXPECT_EQ(EngineTestAccess::m_lastNewFrame(e), c.newFrame) << c.what;
        EXPECT_DOUBLE_EQ(EngineTestAccess::m_lastDt(e), c.used) << c.what;
    }
}

TEST(CalculateForce, InvalidGameDeltaTimeIsFlaggedAndWarnedOnce) {
    LogReader log;
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    d.t.mDeltaTime = 0.0;
    d.Run(10);
    const auto snaps = e.TakeSnapshots();
    ASSERT_EQ(snaps.size(), 10u);
    for (const FFBSnapshot& s : snaps) EXPECT_EQ(s.dt_invalid, 1);
    EXPECT_EQ(LogReader::Count(log.New(), "[WARNING] Invalid DeltaTime (<=0). Using default 0.0025s."), 1);

    // Once per engine, not per car.
    d.vehicleName = "Another Car";
    d.Run(4);
    EXPECT_EQ(LogReader::Count(log.New(), "Invalid DeltaTime"), 0);
    d.t.mDeltaTime = 0.01;
    d.Step();
    EXPECT_EQ(e.TakeSnapshots().back().dt_invalid, 0);
}

TEST(CalculateForce, MuteAndControlTransitionsAreLogged) {
    LogReader log;
    {
        FFBEngine e{LoggedEngineServices()};
        VehicleTelemetry t = MovingCar();
        t.mElapsedTime = 0.0;  // the game clock has not started
        e.CalculateForce(&t, "Hypercar", "Car", 0.0f, false, 0.0025, 0);
        EXPECT_EQ(LogReader::Count(log.New(), "[Safety] FFB Muted (Reason: Initialization)"), 1);
    }
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    d.Run(4, true);
    std::string text = log.New();
    EXPECT_EQ(LogReader::Count(text, "[Safety] FFB"), 0);
    EXPECT_EQ(LogReader::Count(text, "mControl Transition"), 0) << "the first control value is only stored";

    d.Run(3, false);
    text = log.New();
    EXPECT_EQ(LogReader::Count(text, "[Safety] FFB Muted (Reason: Game/State Mute)"), 1);
    d.Run(3, true);
    EXPECT_EQ(LogReader::Count(log.New(), "[Safety] FFB Unmuted"), 1);

    d.Step(true, 1);
    d.Step(true, 1);
    d.Step(true, 0);
    text = log.New();
    EXPECT_EQ(LogReader::Count(text, "[Safety] mControl Transition: 0 -> 1"), 1);
    EXPECT_EQ(LogReader::Count(text, "[Safety] mControl Transition: 1 -> 0"), 1);
}

TEST(CalculateForce, TorqueSourceSelectsTheChannel) {
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    d.t.mSteeringShaftTorque = 6.0;
    d.gameTorque = 0.4f;
    d.Run(8);
    EXPECT_NEAR(e.TakeSnapshots().back().raw_torque, 6.0, 1e-4);

    e.SettingsForTest().torque_source = 1;
    e.SettingsForTest().wheelbase_max_nm = 20.0f;
    d.Run(8);
    EXPECT_NEAR(e.TakeSnapshots().back().raw_torque, 20.0 * 0.4, 1e-4);
}

// Two engines fed the same record in lockstep, differing in one setting the modules never read.
struct Twin {
    FFBEngine a, b;
    Driver da{a}, db{b};
    Twin() {
        BaseTorqueOnly(a);
        BaseTorqueOnly(b);
    }
    void Run(int n) {
        for (int i = 0; i < n; ++i) {
            da.Step();
            db.Step();
        }
    }
};

TEST(CalculateForce, InversionFlipsTheSignOfEverythingAfterTheMinimumForce) {
    Twin tw;
    tw.a.SettingsForTest().invert_force = false;
    tw.b.SettingsForTest().invert_force = true;
    tw.Run(40);
    const double fa = tw.da.Step();
    const double fb = tw.db.Step();
    ASSERT_GT(std::fabs(fa), 0.001);
    EXPECT_DOUBLE_EQ(fb, -fa);
    EXPECT_FLOAT_EQ(tw.b.TakeSnapshots().back().total, -tw.a.TakeSnapshots().back().total);
}

TEST(CalculateForce, MinimumForceLiftsSmallForcesOnly) {
    struct Case {
        double magnitude;  // |force| before the minimum-force rule
        bool lifted;
    };
    const Case cases[] = {{0.00005, false}, {0.0002, true}, {0.02, true}, {0.08, false}};
    for (const Case& c : cases) {
        // Find the force of the reference run, then scale the last call's gain so it lands on
        // the wanted magnitude: gain is the last factor before the minimum-force rule.
        Twin tw;
        FFBEngine ref{LoggedEngineServices()};
        BaseTorqueOnly(ref);
        Driver dr{ref};
        ref.SettingsForTest().invert_force = tw.a.SettingsForTest().invert_force = tw.b.SettingsForTest().invert_force =
            false;
        dr.Run(40);
        tw.Run(40);
        const double f1 = dr.Step();
        ASSERT_GT(std::fabs(f1), 0.001);
        const float g = static_cast<float>(c.magnitude / std::fabs(f1));
        tw.a.SettingsForTest().gain = tw.b.SettingsForTest().gain = g;
        tw.b.SettingsForTest().min_force = 0.05f;
        const double fa = tw.da.Step();
        const double fb = tw.db.Step();
        ASSERT_NEAR(std::fabs(fa), c.magnitude, c.magnitude * 1e-3);
        if (c.lifted) {
            EXPECT_DOUBLE_EQ(fb, std::copysign(0.05f, fa)) << c.magnitude;
        } else {
            EXPECT_DOUBLE_EQ(fb, fa) << c.magnitude;
        }
    }
}

TEST(CalculateForce, MinimumForceIsAppliedBeforeInversion) {
    FFBEngine ref{LoggedEngineServices()};
    BaseTorqueOnly(ref);
    ref.SettingsForTest().invert_force = false;
    Driver dr{ref};
    Twin tw;
    tw.a.SettingsForTest().invert_force = false;
    tw.b.SettingsForTest().invert_force = true;
    dr.Run(40);
    tw.Run(40);
    const double f1 = dr.Step();
    ASSERT_GT(std::fabs(f1), 0.001);
    tw.a.SettingsForTest().gain = tw.b.SettingsForTest().gain = static_cast<float>(
        0.001 / std::fabs(f1));  // below the minimum force
    tw.a.SettingsForTest().min_force = tw.b.SettingsForTest().min_force = 0.05f;
    const double fa = tw.da.Step();
    const double fb = tw.db.Step();
    EXPECT_DOUBLE_EQ(fa, std::copysign(0.05f, f1));
    EXPECT_DOUBLE_EQ(fb, -fa);
    EXPECT_FLOAT_EQ(tw.b.TakeSnapshots().back().total, static_cast<float>(fb));
}

TEST(CalculateForce, OutputIsClampedWhileTheSnapshotShowsTheExcess) {
    FFBEngine e{LoggedEngineServices()};
    BaseTorqueOnly(e);
    Driver d{e};
    d.Run(40);
    e.SettingsForTest().gain = 1000.0f;
    const double f = d.Step();
    EXPECT_EQ(std::fabs(f), 1.0);
    const FFBSnapshot s = e.TakeSnapshots().back();
    EXPECT_GT(std::fabs(s.total), 1.0f);
    EXPECT_EQ(s.clipping, 1.0f);
    EXPECT_EQ(f, std::copysign(1.0, s.total));
}

// Muted, only the soft lock acts: the structural and texture components read zero and the
// output is the soft lock scaled by the wheel and the gain.
TEST(CalculateForce, MutedOutputCarriesOnlyTheSoftLock) {
    for (const double steering : {0.3, 1.004, -1.01}) {
        FFBEngine e{LoggedEngineServices()};
        e.SettingsForTest().gyro_gain = 1.0f;
        e.SettingsForTest().lockup_enabled = e.SettingsForTest().spin_enabled = e.SettingsForTest().slide_enabled =
            e.SettingsForTest().road_enabled = e.SettingsForTest().abs_pulse_enabled = true;
        e.SettingsForTest().scrub_drag_gain = 1.0f;
        e.SettingsForTest().road_gain = 1.0f;
        e.SettingsForTest().invert_force = false;
        e.SettingsForTest().gain = 0.5f;
        Driver d{e};
        d.t.mSteeringRaw = steering;
        d.t.mBrakeRaw = 0.8;
        d.Run(20, true);
        const double f = d.Run(20, false);
        const FFBSnapshot s = e.TakeSnapshots().back();
        for (const float v :
             {s.base, s.lateral_load, s.rear_torque, s.yaw_kick, s.gyro_damping, s.scrub_drag, s.road_texture,
              s.slide_texture, s.lockup_vibration, s.spin_vibration, s.bottoming_crunch, s.abs_pulse})
            EXPECT_EQ(v, 0.0f) << "steering " << steering;
        const double expected = std::clamp(s.soft_lock / e.SettingsForTest().wheelbase_max_nm * 0.5, -1.0, 1.0);
        if (std::fabs(s.soft_lock) <= 0.5)
            EXPECT_NEAR(f, expected, 1e-6) << "steering " << steering;
        else  // pushing back beyond full lock, the minimum force may still lift it
            EXPECT_NEAR(f,
                        std::fabs(expected) < e.SettingsForTest().min_force
                            ? std::copysign(e.SettingsForTest().min_force, expected)
                            : expected,
                        1e-6);
    }
}

// A car whose tyre loads read zero while moving switches to approximated loads after 21
// consecutive calls and warns once; each car gets its own warning.
TEST(CalculateForce, MissingTyreLoadSwitchesToApproximationsAfterTwentyOneCalls) {
    LogReader log;
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    for (WheelTelemetry& w : d.t.mWheel) w.mTireLoad = 0.0;
    d.Run(20);
    EXPECT_EQ(e.TakeSnapshots().back().tire_load_fallback, 0);
    d.Step();
    const FFBSnapshot s = e.TakeSnapshots().back();
    EXPECT_EQ(s.tire_load_fallback, 1);
    EXPECT_GT(s.front_load, 1000.0f) << "approximated from the suspension force";
    d.Run(100);
    EXPECT_EQ(LogReader::Count(log.New(),
                               "Warning: Data for mTireLoad from the game seems to be missing for "
                               "this car (Test Car #1)."),
              1);

    // Loads come back: the counter falls one per call, so the fallback ends after it has drained.
    for (WheelTelemetry& w : d.t.mWheel) w.mTireLoad = 4000.0;
    d.Run(100);
    EXPECT_EQ(e.TakeSnapshots().back().tire_load_fallback, 1);
    d.Run(21);
    EXPECT_EQ(e.TakeSnapshots().back().tire_load_fallback, 0);

    // A new car is diagnosed afresh.
    for (WheelTelemetry& w : d.t.mWheel) w.mTireLoad = 0.0;
    d.vehicleName = "Second Car";
    d.Run(30);
    EXPECT_EQ(LogReader::Count(log.New(), "Warning: Data for mTireLoad"), 1);
}

TEST(CalculateForce, MissingChannelWarningsAfterFiftyOneCalls) {
    struct Case {
        const char* message;
        void (*spoil)(VehicleTelemetry&);
    };
    const Case cases[] = {
        {"Warning: Data for mSuspForce from the game seems to be missing",
         [](VehicleTelemetry& t) { t.mWheel[0].mSuspForce = t.mWheel[1].mSuspForce = 5.0; }},
        {"Warning: Data for mSuspensionDeflection from the game seems to be missing",
         [](VehicleTelemetry& t) { t.mWheel[0].mSuspensionDeflection = t.mWheel[1].mSuspensionDeflection = 0.0; }},
        {"Warning: Data for mLateralForce (Front) from the game seems to be missing",
         [](VehicleTelemetry& t) {
             t.mWheel[0].mLateralForce = t.mWheel[1].mLateralForce = 0.0;
             t.mLocalAcceleration[0] = 5.0;
         }},
        {"Warning: Data for mLateralForce (Rear) from the game seems to be missing",
         [](VehicleTelemetry& t) {
             t.mWheel[2].mLateralForce = t.mWheel[3].mLateralForce = 0.5;
             t.mLocalAcceleration[0] = -5.0;
         }},
        {"[WARNING] mVerticalTireDeflection is missing for car: Test Car #1.",
         [](VehicleTelemetry& t) { t.mWheel[0].mVerticalTireDeflection = t.mWheel[1].mVerticalTireDeflection = 0.0; }},
        {"Warning: Data for mRideHeight from the game seems to be missing for this car (Test Car #1).",
         [](VehicleTelemetry& t) {
             for (WheelTelemetry& w : t.mWheel) w.mRideHeight = 0.0;
         }},
    };
    for (const Case& c : cases) {
        LogReader log;
        FFBEngine e{LoggedEngineServices()};
        Driver d{e};
        c.spoil(d.t);
        d.Run(50);
        EXPECT_EQ(LogReader::Count(log.New(), c.message), 0) << c.message;
        d.Run(200);
        EXPECT_EQ(LogReader::Count(log.New(), c.message), 1) << c.message;
    }

    // The same channel at a standstill is not missing.
    LogReader log;
    FFBEngine e{LoggedEngineServices()};
    Driver d{e};
    d.t = MovingCar(0.5);
    d.t.mWheel[0].mSuspForce = d.t.mWheel[1].mSuspForce = 0.0;
    d.Run(200);
    EXPECT_EQ(LogReader::Count(log.New(), "mSuspForce"), 0);
}

TEST(CalculateForce, AnEmptyRideHeightChannelIsNoScrape) {
    // Ride heights of exactly 0 on every wheel are a channel the game leaves empty, not a car on
    // its floor: no crunch from them, and the frames say so. A real scrape still crunches.
    struct Case {
        const char* what;
        double heights[4];
        bool crunch;
    } cases[] = {
        {"empty channel", {0.0, 0.0, 0.0, 0.0}, false},
        {"front scraping", {0.0005, 0.001, 0.05, 0.05}, true},
        {"front at exactly 0, rear not", {0.0, 0.0, 0.05, 0.05}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogReader log;
        FFBEngine e{LoggedEngineServices()};
        Driver d{e};
        for (int i = 0; i < 4; ++i) d.t.mWheel[i].mRideHeight = c.heights[i];
        d.Run(200);
        float peak = 0.0f;
        for (const FFBSnapshot& snap : e.TakeSnapshots()) peak = std::max(peak, std::fabs(snap.bottoming_crunch));
        if (c.crunch) {
            EXPECT_GT(peak, 0.01f);
        } else {
            EXPECT_EQ(peak, 0.0f);
        }
    }
}

namespace fake {
int steerLockRequests = 0;
int lastPort = 0;
float steerLockDeg = 0.0f;
void RequestSteerLock(void*, int port) {
    ++steerLockRequests;
    lastPort = port;
}
bool busy = false;
float SteerLock(void*) { return steerLockDeg; }
bool Busy(void*) { return busy; }
void Reset() { steerLockRequests = lastPort = 0, steerLockDeg = 0.0f, busy = false; }
}  // namespace fake

// The force loop updates the identification record before every engine call, so the record has
// already absorbed a change when the engine asks it; the engine still acts on it exactly once.
TEST(CalculateForce, VehicleChangeReachesTheEngineOnce) {
    fake::Reset();
    LogReader log;
    EngineServices services = LoggedEngineServices();
    services.request_steer_lock = &fake::RequestSteerLock;
    services.steer_lock_deg = &fake::SteerLock;
    services.rest_busy = &fake::Busy;
    FFBEngine e{services};
    e.SettingsForTest().rest_api_fallback_enabled = true;
    e.SettingsForTest().rest_api_port = 7001;
    Driver d{e};
    d.t.mPhysicalSteeringWheelRange = 0.0f;
    int changesSeenByLoop = 0;
    const auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            changesSeenByLoop += e.IdentifyVehicle(d.vehicleClass, d.vehicleName, "Loop Track");
            d.Step();
        }
    };
    run(10);
    EXPECT_EQ(changesSeenByLoop, 1);
    EXPECT_EQ(fake::steerLockRequests, 1);
    EXPECT_EQ(fake::lastPort, 7001);
    EXPECT_STREQ(e.Vehicle().trackName, "Test Track") << "the engine passes the record's track";

    d.vehicleClass = "GTE";  // a class change alone counts
    run(10);
    EXPECT_EQ(fake::steerLockRequests, 2);
    d.vehicleName = "Test Car #2";
    run(10);
    EXPECT_EQ(fake::steerLockRequests, 3);
    EXPECT_EQ(changesSeenByLoop, 3);

    // The game provides a range: no request.
    d.t.mPhysicalSteeringWheelRange = 9.0f;
    d.vehicleName = "Test Car #3";
    run(10);
    EXPECT_EQ(fake::steerLockRequests, 3);
    // Fallback disabled: no request.
    e.SettingsForTest().rest_api_fallback_enabled = false;
    d.t.mPhysicalSteeringWheelRange = 0.0f;
    d.vehicleName = "Test Car #4";
    run(10);
    EXPECT_EQ(fake::steerLockRequests, 3);

    // Without the force loop's call the engine's own call sees the change, still once.
    e.SettingsForTest().rest_api_fallback_enabled = true;
    d.vehicleName = "Test Car #5";
    d.Run(10);
    EXPECT_EQ(fake::steerLockRequests, 4);
}

// What the loop asks per block: beyond full lock and muted the soft lock still pushes back, but
// a car not under the player's control (the AI, a replay) gets nothing at all; a car change the
// loop's look at the block saw first is acted on by the next computation, once.
TEST(BlockForce, OtherControlGetsNoForceAndTheLoopsCarChangeIsActedOnOnce) {
    fake::Reset();
    EngineServices services = LoggedEngineServices();
    services.request_steer_lock = &fake::RequestSteerLock;
    services.steer_lock_deg = &fake::SteerLock;
    services.rest_busy = &fake::Busy;
    FFBEngine e{services};
    e.SettingsForTest().rest_api_fallback_enabled = true;
    auto block = std::make_unique<SharedDataBlock>();
    VehicleScoring& scoring = block->mVehicleScoring[0];
    std::strcpy(scoring.mVehicleName, "Test Car #1");
    std::strcpy(scoring.mVehicleClass, "Hypercar");
    scoring.mIsPlayer = 1;
    block->mPlayerHasVehicle = 1;
    block->mScoring.mNumVehicles = 1;
    VehicleTelemetry t = engine_test::MovingCar();
    t.mPhysicalSteeringWheelRange = 0.0f;  // a car change then asks the REST interface, once
    t.mSteeringRaw = 1.2;

    EXPECT_TRUE(e.IdentifyPlayerVehicle(*block));
    EXPECT_FALSE(e.IdentifyPlayerVehicle(*block));
    double muted = 0.0;
    for (int i = 0; i < 40; ++i) {
        t.mElapsedTime += 0.0025;
        muted = e.ComputeBlockForce(*block, t, scoring, false, 0.0025);
    }
    EXPECT_EQ(fake::steerLockRequests, 1) << "the change the loop saw reaches the computation once";
    EXPECT_GT(std::fabs(muted), 0.05) << "muted, the soft lock still acts";

    scoring.mControl = 1;  // the AI drives
    for (int i = 0; i < 4; ++i) {
        t.mElapsedTime += 0.0025;
        EXPECT_EQ(e.ComputeBlockForce(*block, t, scoring, false, 0.0025), 0.0);
    }
    EXPECT_EQ(fake::steerLockRequests, 1);
}

TEST(CalculateForce, MissingSteeringRangeIsReportedOncePerCar) {
    fake::Reset();
    LogReader log;
    EngineServices services = LoggedEngineServices();
    services.request_steer_lock = &fake::RequestSteerLock;
    services.steer_lock_deg = &fake::SteerLock;
    services.rest_busy = &fake::Busy;
    FFBEngine e{services};
    Driver d{e};
    d.t.mPhysicalSteeringWheelRange = 0.0f;
    d.Run(20);
    std::string text = log.New();
    EXPECT_EQ(LogReader::Count(text,
                               "[WARNING] Invalid PhysicalSteeringWheelRange (<=0) for Test Car #1. Soft "
                               "Lock and Steering UI may be incorrect."),
              1);
    EXPECT_FLOAT_EQ(e.TakeSnapshots().back().steering_range_deg, 0.0f);

    // With the REST fallback and an answer, the next car reports the fallback instead, and the
    // answer becomes the reported range.
    e.SettingsForTest().rest_api_fallback_enabled = true;
    fake::steerLockDeg = 480.0f;
    d.vehicleName = "Test Car #2";
    d.t.mSteeringRaw = 0.5;
    d.Run(20);
    text = log.New();
    EXPECT_EQ(LogReader::Count(text, "[FFB] Invalid Shared Memory Steering Range. Using REST API fallback: 480.0 deg"),
              1);
    EXPECT_EQ(LogReader::Count(text, "Invalid PhysicalSteeringWheelRange"), 0);
    const FFBSnapshot s = e.TakeSnapshots().back();
    EXPECT_FLOAT_EQ(s.steering_range_deg, 480.0f);
    EXPECT_FLOAT_EQ(s.steering_angle_deg, 120.0f);
}

// The steering-lock request of a car change answers some time after the change: while it runs,
// the range is not judged yet, so its answer is reported instead of a warning.
TEST(CalculateForce, SteeringRangeWaitsForTheRunningRestRequest) {
    fake::Reset();
    LogReader log;
    EngineServices services = LoggedEngineServices();
    services.request_steer_lock = &fake::RequestSteerLock;
    services.steer_lock_deg = &fake::SteerLock;
    services.rest_busy = &fake::Busy;
    FFBEngine e{services};
    e.SettingsForTest().rest_api_fallback_enabled = true;
    Driver d{e};
    d.t.mPhysicalSteeringWheelRange = 0.0f;
    fake::busy = true;
    d.Run(40);
    EXPECT_EQ(LogReader::Count(log.New(), "PhysicalSteeringWheelRange"), 0);
    fake::steerLockDeg = 540.0f;
    fake::busy = false;
    d.Run(2);
    std::string text = log.New();
    EXPECT_EQ(LogReader::Count(text, "[FFB] Invalid Shared Memory Steering Range. Using REST API fallback: 540.0 deg"),
              1);
    EXPECT_EQ(LogReader::Count(text, "Invalid PhysicalSteeringWheelRange"), 0);

    // A request that ends without an answer gives the warning.
    d.vehicleName = "Test Car #2";
    fake::steerLockDeg = 0.0f;
    fake::busy = true;
    d.Run(10);
    fake::busy = false;
    d.Run(2);
    EXPECT_EQ(LogReader::Count(log.New(), "[WARNING] Invalid PhysicalSteeringWheelRange (<=0) for "), 1);
}

// Corrupt or extreme records never produce anything but a finite force within -1..1, and a
// single bad sample does not mute the wheel for good.
TEST(CalculateForce, CorruptRecordsGiveAFiniteBoundedForceAndTheWheelRecovers) {
    struct Case {
        const char* what;
        void (*spoil)(VehicleTelemetry&);
    };
    const Case cases[] = {
        {"all zero", [](VehicleTelemetry& t) { t = VehicleTelemetry{}; }},
        {"NaN wheel channels",
         [](VehicleTelemetry& t) {
             for (WheelTelemetry& w : t.mWheel) {
                 w.mTireLoad = w.mGripFract = w.mSuspForce = w.mPatchVelocityLat = kNaN;
                 w.mRideHeight = w.mGroundVelocityLong = w.mLateralForce = w.mSuspensionDeflection = kNaN;
                 w.mVerticalTireDeflection = w.mWheelRotation = w.mBrakePressure = w.mPatchVelocityLong = kInf;
             }
         }},
        {"NaN pedals, velocities and yaw accel",
         [](VehicleTelemetry& t) {
             t.mThrottleRaw = t.mBrakeRaw = kNaN;
             t.mLocalVelocity[0] = t.mLocalVelocity[1] = t.mLocalVelocity[2] = kNaN;
             t.mLocalAngularAcceleration[1] = kInf;
             t.mLocalAcceleration[1] = kNaN;
         }},
        {"NaN time and range",
         [](VehicleTelemetry& t) {
             t.mDeltaTime = kNaN;
             t.mPhysicalSteeringWheelRange = std::numeric_limits<float>::quiet_NaN();
         }},
        {"huge values",
         [](VehicleTelemetry& t) {
             t.mSteeringShaftTorque = 1e300;
             t.mLocalAcceleration[0] = 1e300;
             t.mLocalAcceleration[2] = -1e300;
             t.mLocalAngularVelocity[1] = 1e300;
             t.mLocalVelocity[2] = 1e300;
             for (WheelTelemetry& w : t.mWheel) {
                 w.mTireLoad = 1e300;
                 w.mSuspForce = -1e300;
                 w.mPatchVelocityLat = 1e300;
                 w.mWheelRotation = 1e300;
             }
         }},
        {"steering far beyond lock", [](VehicleTelemetry& t) { t.mSteeringRaw = 1e6; }},
    };
    for (const Case& c : cases) {
        FFBEngine e{LoggedEngineServices()};
        e.SettingsForTest().abs_pulse_enabled = e.SettingsForTest().slide_enabled = true;
        e.SettingsForTest().road_gain = 1.0f;
        e.SettingsForTest().gyro_gain = 1.0f;
        e.SettingsForTest().scrub_drag_gain = 1.0f;
        Driver d{e};
        d.Run(40);
        const VehicleTelemetry good = d.t;
        c.spoil(d.t);
        for (int i = 0; i < 12; ++i) {
            const double f = d.Step();
            EXPECT_TRUE(std::isfinite(f)) << c.what;
            EXPECT_LE(std::fabs(f), 1.0) << c.what;
        }
        d.t = good;
        d.t.mElapsedTime = 20.0;
        const double f = d.Run(400);
        EXPECT_TRUE(std::isfinite(f)) << c.what;
        EXPECT_GT(std::fabs(f), 1e-4) << c.what << ": the wheel stayed muted";
    }
}

// Muting clears the chassis history; the first allowed call seeds it with the car's current
// state instead of smoothing up from zero, and smoothing runs only while allowed.
TEST(CalculateForce, UnmuteReseedsTheChassisHistory) {
    FFBEngine e{LoggedEngineServices()};
    e.SettingsForTest().chassis_inertia_smoothing = 1.0f;  // slow enough to tell a seed from a smoothed value
    Driver d{e};
    d.Run(20);
    EXPECT_TRUE(EngineTestAccess::m_seeded(e));

    d.Run(8, false);
    EXPECT_FALSE(EngineTestAccess::m_seeded(e));
    EXPECT_EQ(EngineTestAccess::m_smoothedLatAccel(e), 0.0);
    EXPECT_EQ(EngineTestAccess::m_longLoadFactor(e), 1.0);

    d.t.mLocalAcceleration[0] = 7.0;
    d.Step(true);
    EXPECT_TRUE(EngineTestAccess::m_seeded(e));
    EXPECT_DOUBLE_EQ(EngineTestAccess::m_smoothedLatAccel(e), EngineTestAccess::m_copy(e).mLocalAcceleration[0]);

    d.t.mLocalAcceleration[0] = -7.0;
    d.Run(4);
    EXPECT_GT(EngineTestAccess::m_smoothedLatAccel(e), 6.0) << "a 1 s time constant moves only a little in 10 ms";
}

// The load factor follows the front load relative to the learned static load, compressed above
// 1.25 so that heavy compression does not blow up the textures.
TEST(CalculateForce, LoadFactorCompressesHeavyLoads) {
    struct Case {
        double ratio;
        double factor;
    };
    const Case cases[] = {{0.5, 0.5}, {1.0, 1.0}, {1.5, 1.453125}, {2.0, 1.625}, {3.0, 1.875}};
    for (const Case& c : cases) {
        FFBEngine e{LoggedEngineServices()};
        e.SettingsForTest().texture_load_cap = 10.0f;
        Driver d{e};
        d.Run(40);
        const double staticFront = EngineTestAccess::m_norm(e).m_staticFront;
        ASSERT_GT(staticFront, 1000.0);
        for (WheelTelemetry& w : d.t.mWheel) w.mTireLoad = c.ratio * staticFront;
        d.Run(800);  // 2 s against a 0.1 s time constant
        ASSERT_DOUBLE_EQ(EngineTestAccess::m_norm(e).m_staticFront, staticFront) << "static load latched at speed";
        EXPECT_NEAR(EngineTestAccess::m_norm(e).m_loadFactor, c.factor, 1e-6) << "load ratio " << c.ratio;
    }
}
