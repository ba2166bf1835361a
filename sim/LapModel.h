#pragma once
// A synthetic lap for the game simulator and for tests that replay a car through the engine.
//
// The lap is a fixed sequence of timed segments (straights, braking zones, corners) and every
// channel is a pure function of the time and the seed, so a replay is exactly repeatable and any
// number of cars can be sampled at their own time offsets. It contains a kerb on the first corner's
// exit, a front-left lock-up at the end of the first braking zone, rear wheelspin out of the first
// corner and an understeering slide in the hairpin, with plausible loads, slip and torque for a
// prototype of about 1030 kg.
//
// Axes follow the game: car frame x lateral (positive to the left), y up, z longitudinal with
// forward motion along negative z; the yaw rate is positive in a left turn.
#include "game/SharedMemoryLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

struct LapWheel {
    double load = 0;                // N
    double lateralForce = 0;        // N
    double gripFract = 1;           // 0..1
    double patchVelLat = 0;         // m/s
    double patchVelLong = 0;        // m/s, r*omega - v
    double groundVelLong = 0;       // m/s
    double rotation = 0;            // rad/s
    double suspForce = 0;           // N
    double suspDeflection = 0;      // m
    double rideHeight = 0;          // m
    double vertTireDeflection = 0;  // m
    double brakePressure = 0;       // 0..1
    uint8_t surface = 0;            // 5 = kerb
};

struct LapSample {
    double time = 0;      // s since the lap model started
    double distance = 0;  // m driven
    double speed = 0;     // m/s, forward
    double steering = 0;  // -1..1, positive = left
    double throttle = 0, brake = 0;
    double latAccel = 0;     // m/s^2, positive to the left
    double longAccel = 0;    // m/s^2, positive forward
    double vertAccel = 0;    // m/s^2
    double yawRate = 0;      // rad/s
    double yawAccel = 0;     // rad/s^2
    double sideSlipVel = 0;  // m/s, lateral velocity of the body
    double shaftTorque = 0;  // Nm at the steering column
    double gameFfb = 0;      // the game's own FFB output, -1..1
    double engineRpm = 0;
    LapWheel wheel[4];  // FL, FR, RL, RR
    bool kerb = false, lockup = false, wheelspin = false, slide = false;
};

class LapModel {
public:
    static constexpr double kMass = 1030.0;
    static constexpr double kGravity = 9.81;
    static constexpr double kWheelbase = 3.0;
    static constexpr double kTrackWidth = 1.6;
    static constexpr double kCgHeight = 0.30;
    static constexpr double kFrontShare = 0.47;  // static weight on the front axle
    static constexpr double kDownforce = 1.8;    // N per (m/s)^2
    static constexpr double kTyreRadius = 0.34;  // m
    static constexpr double kSteeringRatio = 12.0;
    // Share of the rack's aligning torque that reaches the column: the power steering carries
    // the rest. With it the lap's column torque peaks near the default 15 Nm wheelbase, as a
    // healthy default setup should, instead of clipping on a tenth of the lap.
    static constexpr double kColumnShare = 0.8;
    static constexpr double kSpringRate = 150000.0;  // N/m per corner
    static constexpr double kTyreRate = 260000.0;    // N/m

    explicit LapModel(uint32_t seed = 1, double steeringRangeRad = 9.4247)
        : m_seed(seed), m_steeringRange(steeringRangeRad) {}

    double LapTime() const {
        double t = 0;
        for (const Segment& s : kSegments) t += s.duration;
        return t;
    }

    double SteeringRange() const { return m_steeringRange; }

    // The car standing still (in the garage): static loads, no slip.
    LapSample Stationary(double t) const {
        LapSample s;
        s.time = t;
        Dynamics(t, s);
        return s;
    }

    // The car's state at time t (seconds; any t >= 0, the lap repeats).
    LapSample Sample(double t) const {
        LapSample s = Kinematics(t);
        const LapSample before = Kinematics(std::max(0.0, t - 0.01));
        s.yawAccel = (s.yawRate - before.yawRate) / 0.01;
        Dynamics(t, s);
        return s;
    }

private:
    enum class Kind { Straight, Braking, Corner };
    struct Segment {
        Kind kind;
        double duration;   // s
        double v0, v1;     // m/s at start and end
        double curvature;  // 1/m, positive = left, at the corner's apex
    };
    static constexpr Segment kSegments[] = {
        {Kind::Straight, 8.0, 40.0, 80.0, 0.0},
        {Kind::Braking, 2.5, 80.0, 30.0, 0.0},
        {Kind::Corner, 4.0, 30.0, 30.0, -1.0 / 60.0},  // right-hander, kerb on exit
        {Kind::Straight, 8.0, 30.0, 70.0, 0.0},        // wheelspin out of the corner
        {Kind::Braking, 2.2, 70.0, 25.0, 0.0},
        {Kind::Corner, 4.0, 25.0, 25.0, 1.0 / 38.0},  // left hairpin, understeer at the apex
        {Kind::Straight, 4.0, 25.0, 40.0, 0.0},
    };

    struct Where {
        int index;
        double tau;  // s into the segment
        double u;    // 0..1 progress
        double distanceBefore;
    };

    static double SegmentDistance(const Segment& s, double tau) {
        const double a = (s.v1 - s.v0) / s.duration;
        return s.v0 * tau + 0.5 * a * tau * tau;
    }

    Where Locate(double t, double* lapDistance, int* laps) const {
        const double lap = LapTime();
        const int n = static_cast<int>(std::floor(t / lap));
        double local = t - n * lap;
        double dist = 0;
        for (int i = 0; i < static_cast<int>(std::size(kSegments)); ++i) {
            const Segment& s = kSegments[i];
            if (local < s.duration || i + 1 == static_cast<int>(std::size(kSegments))) {
                local = std::min(local, s.duration);
                *laps = n;
                *lapDistance = LapDistance();
                return {i, local, local / s.duration, dist};
            }
            dist += SegmentDistance(s, s.duration);
            local -= s.duration;
        }
        return {0, 0, 0, 0};
    }

    static double LapDistance() {
        double d = 0;
        for (const Segment& s : kSegments) d += SegmentDistance(s, s.duration);
        return d;
    }

    // Curvature eases in and out over the first and last 25 % of a corner.
    static double CornerShape(double u) {
        auto smooth = [](double x) {
            x = std::clamp(x, 0.0, 1.0);
            return x * x * (3 - 2 * x);
        };
        return std::min(smooth(u / 0.25), smooth((1.0 - u) / 0.25));
    }

    LapSample Kinematics(double t) const {
        LapSample s;
        double lapDist = 0;
        int laps = 0;
        const Where w = Locate(t, &lapDist, &laps);
        const Segment& seg = kSegments[w.index];
        s.time = t;
        s.speed = seg.v0 + (seg.v1 - seg.v0) * w.u;
        s.longAccel = (seg.v1 - seg.v0) / seg.duration;
        s.distance = laps * lapDist + w.distanceBefore + SegmentDistance(seg, w.tau);
        const double kappa = seg.kind == Kind::Corner ? seg.curvature * CornerShape(w.u) : 0.0;
        s.latAccel = s.speed * s.speed * kappa;
        s.yawRate = s.speed * kappa;
        const bool hairpinApex = w.index == 5 && w.u > 0.35 && w.u < 0.7;
        s.slide = hairpinApex;
        // Road-wheel angle: geometry plus an understeer gradient, more of it when the front slides.
        const double understeer = (hairpinApex ? 0.009 : 0.004) * s.latAccel / kGravity;
        const double roadWheel = kWheelbase * kappa + understeer;
        s.steering = std::clamp(roadWheel * kSteeringRatio / (0.5 * m_steeringRange), -1.0, 1.0);
        if (m_steeringRange <= 0) s.steering = std::clamp(roadWheel * kSteeringRatio / 4.71, -1.0, 1.0);
        switch (seg.kind) {
            case Kind::Straight: s.throttle = w.tau < 0.6 ? 0.6 + 0.4 * w.tau / 0.6 : 1.0; break;
            case Kind::Braking: s.brake = 1.0 - 0.4 * w.u; break;  // trail off the brake
            case Kind::Corner: s.throttle = 0.25 + 0.5 * w.u; break;
        }
        s.kerb = w.index == 2 && w.u > 0.8;
        s.lockup = w.index == 1 && w.tau > seg.duration - 0.6;
        s.wheelspin = w.index == 3 && w.tau < 1.0;
        return s;
    }

    // Deterministic noise in -1..1 from the seed, a channel and a 100 Hz step.
    double Noise(uint32_t channel, double t) const {
        uint64_t x = static_cast<uint64_t>(std::llround(t * 100.0)) * 0x9E3779B97F4A7C15ULL;
        x ^= (static_cast<uint64_t>(m_seed) << 32) ^ (channel * 0xBF58476D1CE4E5B9ULL);
        x ^= x >> 31;
        x *= 0x94D049BB133111EBULL;
        x ^= x >> 29;
        return static_cast<double>(x & 0xFFFFFF) / static_cast<double>(0x7FFFFF) - 1.0;
    }

    void Dynamics(double t, LapSample& s) const {
        const double weight = kMass * kGravity;
        const double aero = kDownforce * s.speed * s.speed;
        // Load transfer: braking loads the front, a left turn loads the right-hand wheels.
        const double longTransfer = kMass * s.longAccel * kCgHeight / kWheelbase;  // to the rear
        const double latTransfer = kMass * s.latAccel * kCgHeight / kTrackWidth;   // to the right
        const double front = (weight + aero) * kFrontShare - longTransfer;
        const double rear = (weight + aero) * (1.0 - kFrontShare) + longTransfer;
        const double frontLat = latTransfer * 0.55, rearLat = latTransfer * 0.45;
        double loads[4] = {0.5 * front - 0.5 * frontLat, 0.5 * front + 0.5 * frontLat, 0.5 * rear - 0.5 * rearLat,
                           0.5 * rear + 0.5 * rearLat};
        const double totalLoad = loads[0] + loads[1] + loads[2] + loads[3];
        const double lateralTotal = kMass * s.latAccel;

        s.sideSlipVel = -0.02 * s.speed * s.latAccel / kGravity * (s.slide ? 2.0 : 1.0);
        const double road = 0.0004 * Noise(1, t);
        for (int i = 0; i < 4; ++i) {
            LapWheel& w = s.wheel[i];
            const bool isFront = i < 2;
            const bool onKerb = s.kerb && (i == 1 || i == 3);  // right-hand wheels ride the kerb
            w.surface = onKerb ? kSurfaceKerb : 0;
            const double kerbBump = onKerb ? 0.004 * std::sin(2 * M_PI * 25.0 * t) : 0.0;
            w.load = std::max(50.0,
                              loads[i] * (1.0 + 0.03 * Noise(10 + i, t)) + (onKerb ? 1500.0 * kerbBump / 0.004 : 0.0));
            w.lateralForce = lateralTotal * loads[i] / totalLoad;
            const double utilisation = std::fabs(w.lateralForce) / (1.7 * w.load);
            w.gripFract = std::clamp(1.0 - std::max(0.0, utilisation - 0.85) * 2.0, 0.0, 1.0);
            double slipAngle = 0.06 * utilisation;  // rad
            if (s.slide && isFront) {
                w.gripFract = 0.72;
                slipAngle = 0.16;
            }
            w.groundVelLong = s.speed;
            w.patchVelLat = -std::copysign(1.0, s.latAccel) * s.speed * std::tan(slipAngle) * (s.latAccel != 0 ? 1 : 0);
            double slipRatio = 0.0;
            if (s.brake > 0) slipRatio = -0.06 * s.brake;
            if (s.throttle > 0 && !isFront) slipRatio = 0.03 * s.throttle;
            if (s.lockup && i == 0) {
                slipRatio = -0.92;
                w.gripFract = 0.55;
            }
            if (s.wheelspin && !isFront) {
                slipRatio = 0.28;
                w.gripFract = std::min(w.gripFract, 0.7);
            }
            w.rotation = s.speed * (1.0 + slipRatio) / kTyreRadius;
            w.patchVelLong = w.rotation * kTyreRadius - s.speed;
            w.brakePressure = s.brake * (isFront ? 1.0 : 0.8);
            w.suspForce = w.load * 0.92;
            w.suspDeflection = w.suspForce / kSpringRate + road + kerbBump;
            w.rideHeight = std::max(0.005, 0.055 - 0.6 * w.suspDeflection);
            w.vertTireDeflection = w.load / kTyreRate + 0.5 * road + kerbBump;
        }
        s.vertAccel = 2.0 * Noise(2, t) + (s.kerb ? 12.0 * std::sin(2 * M_PI * 25.0 * t) : 0.0);

        // Aligning torque: front lateral force times a pneumatic trail that collapses as the front
        // slides, through the steering ratio to the column.
        const double frontGrip = 0.5 * (s.wheel[0].gripFract + s.wheel[1].gripFract);
        const double trail = 0.035 * std::clamp(2.5 * frontGrip - 1.5, 0.1, 1.0);
        const double frontLateral = s.wheel[0].lateralForce + s.wheel[1].lateralForce;
        s.shaftTorque = -frontLateral * trail / kSteeringRatio * kColumnShare + 0.4 * Noise(3, t);
        s.gameFfb = std::clamp(s.shaftTorque / 25.0, -1.0, 1.0);

        const double gearTop[] = {22, 32, 42, 52, 62, 72, 90};
        double lower = 0;
        for (double top : gearTop) {
            if (s.speed <= top) {
                s.engineRpm = 4500.0 + 4000.0 * (s.speed - lower) / (top - lower);
                break;
            }
            lower = top;
        }
    }

    uint32_t m_seed;
    double m_steeringRange;
};

// Writes one lap sample into a telemetry record as the game would. The game's FFB output (400 Hz)
// is not part of the record; see LapSample::gameFfb.
inline void FillTelemetry(const LapSample& s, double elapsedTime, double steeringRange, const char* vehicleName,
                          const char* trackName, VehicleTelemetry& t) {
    t.mDeltaTime = 0.01;
    t.mElapsedTime = elapsedTime;
    std::strncpy(t.mVehicleName, vehicleName, sizeof(t.mVehicleName) - 1);
    t.mVehicleName[sizeof(t.mVehicleName) - 1] = '\0';
    std::strncpy(t.mTrackName, trackName, sizeof(t.mTrackName) - 1);
    t.mTrackName[sizeof(t.mTrackName) - 1] = '\0';
    const double lapRadius = 700.0;
    const double theta = s.distance / lapRadius;
    t.mPosition[0] = lapRadius * std::cos(theta);
    t.mPosition[1] = 0.0;
    t.mPosition[2] = lapRadius * std::sin(theta);
    t.mLocalVelocity[0] = s.sideSlipVel;
    t.mLocalVelocity[1] = 0.0;
    t.mLocalVelocity[2] = -s.speed;
    t.mLocalAcceleration[0] = s.latAccel;
    t.mLocalAcceleration[1] = s.vertAccel;
    t.mLocalAcceleration[2] = -s.longAccel;
    t.mLocalAngularVelocity[0] = 0.0;
    t.mLocalAngularVelocity[1] = s.yawRate;
    t.mLocalAngularVelocity[2] = 0.0;
    t.mLocalAngularAcceleration[0] = 0.0;
    t.mLocalAngularAcceleration[1] = s.yawAccel;
    t.mLocalAngularAcceleration[2] = 0.0;
    t.mEngineRpm = s.engineRpm;
    t.mThrottleRaw = s.throttle;
    t.mBrakeRaw = s.brake;
    t.mSteeringRaw = s.steering;
    t.mSteeringFiltered = s.steering;
    t.mSteeringShaftTorque = s.shaftTorque;
    t.mPhysicalSteeringWheelRange = static_cast<float>(steeringRange);
    for (int i = 0; i < 4; ++i) {
        const LapWheel& w = s.wheel[i];
        WheelTelemetry& o = t.mWheel[i];
        o.mSuspensionDeflection = w.suspDeflection;
        o.mRideHeight = w.rideHeight;
        o.mSuspForce = w.suspForce;
        o.mBrakePressure = w.brakePressure;
        o.mWheelRotation = w.rotation;
        o.mPatchVelocityLat = w.patchVelLat;
        o.mPatchVelocityLong = w.patchVelLong;
        o.mGroundVelocityLong = w.groundVelLong;
        o.mLateralForce = w.lateralForce;
        o.mTireLoad = w.load;
        o.mGripFract = w.gripFract;
        o.mSurfaceType = w.surface;
        o.mUndeflectedRadiusCm = static_cast<uint8_t>(std::lround(LapModel::kTyreRadius * 100.0));
        o.mVerticalTireDeflection = w.vertTireDeflection;
    }
}
