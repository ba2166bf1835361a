// A lap of telemetry through the whole force computation with every effect switched on: each
// component moves where the lap says it should, and only there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "../sim/LapModel.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "support/AllEffectsSettings.h"
#include "support/EngineTestAccess.h"
#include "support/LoggedEngine.h"

namespace {

// Drives the force engine through scripted laps and checks, call by call, which components of its
// snapshot are non-zero. BuildLap turns the segments of kLap into frames and repeats each for four
// engine calls; two tests replay that list, with the effects on and then off, while the third
// takes its frames from LapModel. Each test keeps one engine for its whole lap, so state carries
// from phase to phase and the order of samples matters. The snapshot is taken and judged after
// each CalculateForce, before the next one.
constexpr double kPi = std::numbers::pi;
constexpr double kDt = 0.0025;     // force computation step
// Four steps of 0.0025 s make the 0.01 s that Frame writes as mDeltaTime; change one of the three
// and the others must follow.
constexpr int kCallsPerFrame = 4;  // the game writes at 100 Hz
constexpr double kRadius = 0.33;

// The values index the act array in the first test, so a new phase needs a larger array there as
// well as a case in Name and Frame.
enum class Phase { Straight, Braking, Corner, Exit, FullLock, Parked };

const char* Name(Phase p) {
    switch (p) {
        case Phase::Straight: return "straight";
        case Phase::Braking: return "braking with lockup";
        case Phase::Corner: return "corner with slide";
        case Phase::Exit: return "exit with wheelspin";
        case Phase::FullLock: return "slow, beyond full lock";
        case Phase::Parked: return "parked, FFB not allowed";
    }
    return "";
}

// BuildLap cuts a segment into 0.01 s frames: 1.0 s gives 100 frames and 400 engine calls, 0.5 s
// gives 50 and 200.
struct Segment {
    Phase phase;
    double seconds;
};

// Straight, braking into a corner with a front lockup, the corner with the fronts sliding, the
// exit with the rear spinning up, a slow manoeuvre beyond full lock, and the car parked.
const Segment kLap[] = {
    {Phase::Straight, 1.0}, {Phase::Braking, 1.0},  {Phase::Corner, 1.0},
    {Phase::Exit, 1.0},     {Phase::FullLock, 1.0}, {Phase::Parked, 0.5},
};

// 0 at a segment's ends, 1 inside: the driver's inputs ramp in and out over 0.1 s.
double Envelope(double t, double length) { return std::clamp(std::min(t, length - t) / 0.1, 0.0, 1.0); }

// One engine call's input. Four neighbours in the lap carry the same telemetry, and allowed is
// false only while parked.
struct Sample {
    Phase phase;
    VehicleTelemetry t;
    bool allowed;
};

// Builds one frame from its arguments alone. t counts from the start of the segment and shapes the
// inputs, while elapsed runs on through the lap and feeds the clock and the road ripple.
VehicleTelemetry Frame(Phase p, double t, double length, double elapsed) {
    VehicleTelemetry v{};
    // Copying one byte less than the array holds leaves the final zero from v{} in place, so the
    // name stays terminated.
    std::strncpy(v.mVehicleName, "Replay Car", sizeof(v.mVehicleName) - 1);
    v.mDeltaTime = 0.01;
    v.mElapsedTime = elapsed;
    v.mPhysicalSteeringWheelRange = 9.4247f;
    const double e = Envelope(t, length);

    // A steady 50 m/s with full grip and no slip; each phase overrides only what differs from
    // this.
    double speed = 50.0, steer = 0.0, throttle = 0.0, brake = 0.0, latAccel = 0.0, yawRate = 0.0;
    double frontSlip = 0.0, rearSlip = 0.0, frontLat = 0.0, rearLat = 0.0, frontGrip = 1.0, pressure = 0.0;
    switch (p) {
        case Phase::Straight: throttle = 0.6; break;
        case Phase::Braking:
            // Falls from 50 to 30 m/s over the one-second segment, the speed at which the corner
            // begins.
            speed = 50.0 - 20.0 * t;
            brake = e;
            pressure = e * (0.9 + 0.1 * std::sin(2.0 * kPi * 15.0 * t));  // ABS modulating
            // Negative slip means the wheel turns slower than the road passes: at -0.15 it keeps
            // 85 % of its rolling speed.
            frontSlip = -0.15 * e;
            break;
        case Phase::Corner:
            speed = 30.0;
            steer = 0.3 * e;
            latAccel = 15.0 * e;
            yawRate = 0.8 * e;  // rotation builds at turn-in: a yaw acceleration
            frontLat = 3.0 * e;
            frontGrip = 1.0 - 0.4 * e;
            break;
        case Phase::Exit:
            speed = 30.0 + 5.0 * t;
            steer = 0.15 * e;
            latAccel = 8.0 * e;
            throttle = e;
            rearSlip = 0.4 * e;
            rearLat = 2.5 * e;                             // the rear slides, the fronts grip
            yawRate = 0.8 * (1.0 - t / length) + 0.6 * e;  // the rear steps out under power
            break;
        case Phase::FullLock:
            speed = 3.0;
            // The sine passes 1.0 only between about 0.4 s and 0.6 s of the segment, some 19
            // frames or 76 calls.
            steer = 1.05 * std::sin(kPi * t / length);  // out to 5 % beyond lock and back
            yawRate = 0.5 * std::sin(2.0 * kPi * t);    // rotating, but too slow for kicks
            break;
        case Phase::Parked:
            speed = 0.0;
            steer = 1.03;
            break;
    }
    v.mLocalVelocity[2] = speed;
    v.mLocalAcceleration[0] = latAccel;
    v.mLocalAcceleration[1] = 0.0;
    v.mLocalAcceleration[2] = p == Phase::Braking ? -12.0 * e : 0.0;
    v.mLocalAngularVelocity[1] = yawRate;
    v.mSteeringRaw = steer;
    v.mThrottleRaw = throttle;
    v.mBrakeRaw = brake;
    // The added 0.5 keeps a shaft torque on the straight, where steer is 0; in mid-corner it comes
    // to 12 * 0.3 + 0.5 = 4.1.
    v.mSteeringShaftTorque = 12.0 * steer + 0.5;
    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& k = v.mWheel[w];
        // Wheels 0 and 1 are the front axle, 2 and 3 the rear; odd and even tell the two sides
        // apart in the load below.
        const bool front = w < 2;
        const double slip = front ? frontSlip : rearSlip;
        // Lateral load transfer: at 15 m/s² the even wheels drop to 2500 and the odd ones rise to
        // 5500, so the axle total stays the same.
        k.mTireLoad = 4000.0 + (w % 2 ? 1.0 : -1.0) * 100.0 * latAccel;
        k.mGripFract = front ? frontGrip : 1.0;
        k.mSuspForce = 3500.0;
        k.mRideHeight = 0.05;
        k.mUndeflectedRadiusCm = 33;
        k.mGroundVelocityLong = speed;
        k.mPatchVelocityLong = slip * std::max(speed, 0.5);
        k.mPatchVelocityLat = front ? frontLat : rearLat;
        // Forward rolling is negative here: at 50 m/s without slip about -151.5 rad/s. A slip of
        // 0.4 makes the wheel turn 40 % faster than that.
        k.mWheelRotation = -(1.0 + slip) * speed / kRadius;
        k.mBrakePressure = pressure;
        // Using elapsed instead of t keeps the 20 Hz ripple continuous across segment borders, and
        // adding w gives each wheel its own phase.
        k.mVerticalTireDeflection = 0.01 + 0.0005 * std::sin(2.0 * kPi * 20.0 * elapsed + w);  // road
        k.mLateralForce = 1000.0 * latAccel / 9.81;
    }
    return v;
}

std::vector<Sample> BuildLap() {
    std::vector<Sample> lap;
    double elapsed = 1.0;
    for (const Segment& seg : kLap) {
        // Rounded, not truncated: the step product is not exact in binary, and a quotient just
        // under 100 would lose a frame.
        const int frames = static_cast<int>(std::lround(seg.seconds / (kDt * kCallsPerFrame)));
        for (int f = 0; f < frames; ++f) {
            // Advanced before the frame is built, so the time stamps rise steadily through the
            // whole lap, starting at 1.01.
            elapsed += kDt * kCallsPerFrame;
            const VehicleTelemetry v = Frame(seg.phase, f * kDt * kCallsPerFrame, seg.seconds, elapsed);
            for (int c = 0; c < kCallsPerFrame; ++c) lap.push_back({seg.phase, v, seg.phase != Phase::Parked});
        }
    }
    return lap;
}

// Per phase, the number of engine calls in which each component was not exactly zero, next to the
// total number of calls.
struct Activity {
    int calls = 0;
    int lockup = 0, spin = 0, slide = 0, softLock = 0, yawKick = 0, abs = 0, road = 0;
    int slidingWithFullFrontGrip = 0;
};

}  // namespace

TEST(EffectsLapReplay, EachComponentMovesOnlyWhereTheLapSaysItShould) {
    FFBEngine engine{LoggedEngineServices()};
    Preset preset;
    EnableAllEffects(preset);
    preset.Apply(engine.SettingsForTest());

    const std::vector<Sample> lap = BuildLap();
    Activity act[6];
    for (const Sample& s : lap) {
        const double force = engine.CalculateForce(&s.t, "Hypercar", "Replay Car", 0.0f, s.allowed, kDt, 0);
        ASSERT_TRUE(std::isfinite(force));
        ASSERT_LE(std::fabs(force), 1.0);
        // Expecting exactly one entry means each call adds one and taking empties the list, so the
        // snapshot always belongs to the force just computed.
        const std::vector<FFBSnapshot> snaps = engine.TakeSnapshots();
        ASSERT_EQ(snaps.size(), 1u);
        const FFBSnapshot& q = snaps[0];
        Activity& a = act[static_cast<int>(s.phase)];
        ++a.calls;
        const std::string where = Name(s.phase);

        if (q.lockup_vibration != 0.0f) {
            ++a.lockup;
            EXPECT_GT(q.brake, 0.0f) << "lockup without braking, " << where;
        }
        if (q.spin_vibration != 0.0f) {
            ++a.spin;
            // Spin needs both conditions, pedal and rear slip; either one missing while the
            // component is non-zero fails the call.
            EXPECT_GT(q.throttle, 0.05f) << "spin without throttle, " << where;
            EXPECT_GT(q.rear_patch_vel_long, 0.0f) << "spin without rear slip, " << where;
        }
        if (q.slide_texture != 0.0f) {
            ++a.slide;
            // In proportion to the grip lost (the snapshot's float grip rounds 0.9999999 to 1).
            const double bound = engine.SettingsForTest().slide_gain * 1.5 * engine.SettingsForTest().texture_load_cap *
                                 (1.0 - q.front_grip);
            // At a front grip of 0.6 the texture may reach 0.4 of its full size, at 1.0 nothing;
            // the 1e-5 absorbs float rounding.
            EXPECT_LE(std::fabs(q.slide_texture), bound + 1e-5) << "slide texture with full front grip, " << where;
        }
        // Counts the calls that put the bound above to the test: rear clearly sliding, front
        // gripping. In the exit the rear speed is 2.5 * e, so this begins once e passes 0.6.
        if (q.rear_patch_vel_lat > 1.5f && q.front_grip > 0.999f) ++a.slidingWithFullFrontGrip;
        if (q.soft_lock != 0.0f) {
            // Judged on the engine's own (upsampled) steering, which the soft lock acts on.
            const double steering = EngineTestAccess::m_copy(engine).mSteeringRaw;
            ++a.softLock;
            EXPECT_GT(std::fabs(steering), 1.0) << "soft lock within lock, " << where;
            // Opposite signs give a negative product: with the wheel at 1.03 the soft lock has to
            // be below zero, on the other side above.
            EXPECT_LT(q.soft_lock * steering, 0.0) << "soft lock pushing away from centre, " << where;
        }
        if (q.yaw_kick != 0.0f) {
            ++a.yawKick;
            EXPECT_GE(std::fabs(q.velocity_z), 5.0f) << "yaw kick below 5 m/s, " << where;
        }
        if (q.abs_pulse != 0.0f) ++a.abs;
        if (q.road_texture != 0.0f) ++a.road;
        if (!s.allowed) {
            // Muted: the soft lock alone, everything else reads 0. Saturated, it asks for twice
            // full scale, and the output clamps.
            EXPECT_DOUBLE_EQ(std::fabs(force), 1.0);
            EXPECT_EQ(q.base, 0.0f);
            EXPECT_EQ(q.yaw_kick, 0.0f);
            EXPECT_EQ(q.road_texture, 0.0f);
            EXPECT_EQ(q.rear_torque, 0.0f);
        }
    }

    auto at = [&](Phase p) -> const Activity& { return act[static_cast<int>(p)]; };
    // Each effect fires in its own part of the lap, for a good share of it ...
    EXPECT_GT(at(Phase::Braking).lockup, at(Phase::Braking).calls / 2);
    EXPECT_GT(at(Phase::Braking).abs, at(Phase::Braking).calls / 2);
    EXPECT_GT(at(Phase::Corner).slide, at(Phase::Corner).calls / 2);
    EXPECT_GT(at(Phase::Exit).spin, at(Phase::Exit).calls / 2);
    // The two phases are added up because a kick follows a change of yaw rate, which covers only
    // parts of either one.
    EXPECT_GT(at(Phase::Corner).yawKick + at(Phase::Exit).yawKick, 20);
    EXPECT_GT(at(Phase::FullLock).softLock, 20);
    // Equality rather than a share: the wheel stands at 1.03 in each parked frame, so the soft
    // lock has to act from the first call on.
    EXPECT_EQ(at(Phase::Parked).softLock, at(Phase::Parked).calls);
    EXPECT_GT(at(Phase::Straight).road, at(Phase::Straight).calls / 2);
    // ... and nowhere else.
    for (Phase p : {Phase::Straight, Phase::Corner, Phase::Exit, Phase::FullLock, Phase::Parked}) {
        // Braking is left out of this list because it is the one phase with brake pressure and
        // front lockup.
        EXPECT_EQ(at(p).lockup, 0) << Name(p);
        EXPECT_EQ(at(p).abs, 0) << Name(p);
    }
    for (Phase p : {Phase::Straight, Phase::Braking, Phase::Corner, Phase::FullLock, Phase::Parked})
        EXPECT_EQ(at(p).spin, 0) << Name(p);
    // Exit is missing here on purpose: its slide texture is held by the grip bound in the loop,
    // and the counter below proves that case came up.
    for (Phase p : {Phase::Straight, Phase::Braking, Phase::FullLock, Phase::Parked})
        EXPECT_EQ(at(p).slide, 0) << Name(p);
    // The exit's sliding rear with gripping fronts put the slide texture's grip condition to work.
    EXPECT_GT(at(Phase::Exit).slidingWithFullFrontGrip, 100);
    for (Phase p : {Phase::Straight, Phase::Braking, Phase::Corner, Phase::Exit})
        EXPECT_EQ(at(p).softLock, 0) << Name(p);
    // The car does rotate in this phase, but at 3 m/s it stays under the 5 m/s limit for kicks.
    EXPECT_EQ(at(Phase::FullLock).yawKick, 0);
    EXPECT_EQ(at(Phase::Parked).yawKick, 0);
}

// Every effect switched on, then every effect off: through the same lap (lockup, slide, wheelspin,
// beyond full lock, parked) no component but the base torque ever reaches the sum.
TEST(EffectsLapReplay, EveryEffectOffLeavesOnlyTheBaseTorque) {
    FFBEngine engine;
    Preset preset;
    EnableAllEffects(preset);
    // Has to come after EnableAllEffects: an effect that TurnEffectsOff forgets then stays on and
    // shows up in the snapshots.
    TurnEffectsOff(preset);
    preset.Apply(engine.SettingsForTest());

    int withBase = 0;
    for (const Sample& s : BuildLap()) {
        engine.CalculateForce(&s.t, "Hypercar", "Replay Car", 0.0f, s.allowed, kDt, 0);
        const std::vector<FFBSnapshot> snaps = engine.TakeSnapshots();
        ASSERT_EQ(snaps.size(), 1u);
        const FFBSnapshot& q = snaps[0];
        // The base torque is left out, as it is meant to remain. A component added to the snapshot
        // is covered only once it is listed here.
        const std::pair<const char*, float> components[] = {
            {"sop", q.sop_base},
            {"lateral load", q.lateral_load},
            {"oversteer boost", q.oversteer_boost},
            {"rear torque", q.rear_torque},
            {"scrub drag", q.scrub_drag},
            {"yaw kick", q.yaw_kick},
            {"gyro damping", q.gyro_damping},
            {"road texture", q.road_texture},
            {"slide texture", q.slide_texture},
            {"lockup", q.lockup_vibration},
            {"spin", q.spin_vibration},
            {"bottoming", q.bottoming_crunch},
            {"abs pulse", q.abs_pulse},
            {"longitudinal load", q.long_load_delta},
            {"soft lock", q.soft_lock},
        };
        // ASSERT ends the test at the first leak, which would otherwise be reported again for call
        // after call.
        for (const auto& [name, value] : components) ASSERT_EQ(value, 0.0f) << name << ", " << Name(s.phase);
        if (q.base != 0.0f) ++withBase;
    }
    // Without this an engine that puts out nothing at all would pass the zero checks above.
    EXPECT_GT(withBase, 100) << "the base torque still reaches the output";
}

// The game simulator's lap (straights, braking zones with a front lock-up, wheelspin out of a
// corner, an understeering slide in the hairpin, a kerb), then the car stopped with the wheel
// turned beyond full lock and rotating on the spot.
TEST(EffectsLapReplay, SimulatorLapThenParkedBeyondFullLock) {
    FFBEngine engine{LoggedEngineServices()};
    Preset preset;
    EnableAllEffects(preset);
    preset.Apply(engine.SettingsForTest());
    const LapModel model(7);

    // samples counts the calls in which the model reports the situation, active those in which the
    // effect answered as well.
    struct Count {
        int samples = 0, active = 0;
    };
    Count lockup, spin, slide, kicks;
    int softLockParked = 0, parkedBeyondLock = 0;
    VehicleTelemetry t{};
    double elapsed = 1.0;
    const int lapFrames = static_cast<int>(model.LapTime() / 0.01);
    const int parkedFrames = 200;
    for (int frame = 0; frame < lapFrames + parkedFrames; ++frame) {
        elapsed += 0.01;
        const bool parked = frame >= lapFrames;
        LapSample s = parked ? model.Stationary(frame * 0.01) : model.Sample(frame * 0.01);
        // Fills t from the model first; the parked overrides below must follow it or they would be
        // overwritten.
        FillTelemetry(s, elapsed, model.SteeringRange(), "Sim Car", "Sim Track", t);
        if (parked) {
            // Runs from 0 to just under 1 over the 200 parked frames. Steering passes 1.0 for
            // about 43 of them, while the yaw rate swings through three full periods.
            const double u = (frame - lapFrames) / static_cast<double>(parkedFrames);
            t.mSteeringRaw = 1.06 * std::sin(kPi * u);
            t.mLocalAngularVelocity[1] = 0.8 * std::sin(6.0 * kPi * u);
        }
        double slipMin = 0.0, rearSlipMax = 0.0;
        for (int w = 0; w < 4; ++w) {
            // The 0.5 m/s floor keeps the ratio finite at a standstill. A patch speed of -3 at 30
            // m/s gives -0.1.
            const double sr = s.wheel[w].patchVelLong / std::max(0.5, s.wheel[w].groundVelLong);
            slipMin = std::min(slipMin, sr);
            if (w >= 2) rearSlipMax = std::max(rearSlipMax, sr);
        }
        for (int call = 0; call < kCallsPerFrame; ++call) {
            // Force feedback stays allowed even when parked, unlike in the scripted lap, so here
            // the yaw and road effects are not muted by that flag.
            const double force = engine.CalculateForce(&t, "Hypercar", "Sim Car", static_cast<float>(s.gameFfb), true,
                                                       kDt, 0);
            ASSERT_TRUE(std::isfinite(force));
            const std::vector<FFBSnapshot> snaps = engine.TakeSnapshots();
            ASSERT_EQ(snaps.size(), 1u);
            const FFBSnapshot& q = snaps[0];
            const double steering = EngineTestAccess::m_copy(engine).mSteeringRaw;

            if (q.lockup_vibration != 0.0f) {
                EXPECT_TRUE(s.brake > 0.0 && slipMin < -0.01) << "lockup at t=" << s.time;
            }
            if (q.spin_vibration != 0.0f) {
                EXPECT_TRUE(s.throttle > 0.05 && rearSlipMax > 0.2) << "spin at t=" << s.time;
            }
            const double slideBound = engine.SettingsForTest().slide_gain * 1.5 *
                                      engine.SettingsForTest().texture_load_cap * (1.0 - q.front_grip);
            // Checked on each call, not just when the texture is active, since a zero texture
            // meets the bound anyway.
            EXPECT_LE(std::fabs(q.slide_texture), slideBound + 1e-5) << "slide at t=" << s.time;
            if (q.soft_lock != 0.0f) {
                EXPECT_GT(std::fabs(steering), 1.0) << "soft lock within lock at t=" << s.time;
                EXPECT_LT(q.soft_lock * steering, 0.0) << "soft lock pushing outwards at t=" << s.time;
            }
            if (q.yaw_kick != 0.0f) {
                EXPECT_GE(s.speed, 5.0) << "yaw kick at t=" << s.time;
            }

            lockup.samples += s.lockup;
            lockup.active += s.lockup && q.lockup_vibration != 0.0f;
            spin.samples += s.wheelspin;
            spin.active += s.wheelspin && q.spin_vibration != 0.0f;
            slide.samples += s.slide;
            slide.active += s.slide && q.slide_texture != 0.0f;
            kicks.samples += !parked;
            kicks.active += !parked && q.yaw_kick != 0.0f;
            // Judged on the engine's own steering, which may differ from the frame just written,
            // so that both counters describe what the soft lock saw.
            if (parked && std::fabs(steering) > 1.0) {
                ++parkedBeyondLock;
                softLockParked += q.soft_lock != 0.0f;
            }
        }
    }
    // Stops here if the model's lap lacks a situation, so that a failing share below points at the
    // engine and not at the lap.
    ASSERT_GT(lockup.samples, 0);
    ASSERT_GT(spin.samples, 0);
    ASSERT_GT(slide.samples, 0);
    // Integer arithmetic from left to right: 100 samples need at least 76 active ones. Written as
    // 3 / 4 * samples the limit would be 0.
    EXPECT_GT(lockup.active, lockup.samples * 3 / 4);
    EXPECT_GT(spin.active, spin.samples * 3 / 4);
    EXPECT_GT(slide.active, slide.samples * 3 / 4);
    EXPECT_GT(kicks.active, 100);
    // Gives the equality below its meaning, which would also hold with both counters at 0.
    EXPECT_GT(parkedBeyondLock, 20);
    EXPECT_EQ(softLockParked, parkedBeyondLock);
}
