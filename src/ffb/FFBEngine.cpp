#include "ffb/FFBEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ffb/ForceSum.h"
#include "ffb/Gravity.h"
#include "ffb/InputConditioning.h"
#include "ffb/LoadShaping.h"
#include "ffb/Preset.h"
#include "game/RestApiProvider.h"
#include "logging/Logger.h"
#include "logging/TelemetryFrame.h"
#include "logging/TelemetryLogger.h"

namespace {

constexpr double kDefaultDt = 0.0025;
constexpr double kDefaultSteeringRangeRad = 9.4247;  // 540 degrees lock to lock
constexpr double kRadToDegSnapshot = 57.295776;
constexpr double kRadToDegLog = 57.2957763671875;

bool Finite(double v) { return std::isfinite(v); }

// Replaces a non-finite value by 0; true when it did.
bool Sanitize(double& v) {
    if (Finite(v)) return false;
    v = 0.0;
    return true;
}

double Mean2(double a, double b) { return 0.5 * (a + b); }

// Copies a possibly absent text into a 64-byte field, cut to 63 characters.
void CopyName(char (&dst)[64], const char* src) {
    std::strncpy(dst, src, sizeof(dst) - 1);
    dst[sizeof(dst) - 1] = '\0';
}

bool SameName(const char (&held)[64], const char* given) {
    return std::strncmp(held, given, sizeof(held) - 1) == 0;
}

}  // namespace

FFBEngine::FFBEngine() : m_safety(*this) {
    m_safety.SetClock(&m_copy);
    m_snapshots.reserve(kSnapshotCapacity);
    m_telemetryLogger = &TelemetryLogger::Instance();
    m_services.request_steer_lock = [](int port) { RestApiProvider::Instance().RequestSteerLock(port); };
    m_services.steer_lock_deg = [] { return RestApiProvider::Instance().SteerLockDeg(); };
    m_services.rest_busy = [] { return RestApiProvider::Instance().Busy(); };
    Preset().Apply(*this);
    SyncDerived();
}

void FFBEngine::ApplySettings(const EngineSettings& settings) {
    static_cast<EngineSettings&>(*this) = settings;
    SyncDerived();
}

void FFBEngine::SyncDerived() {
    if (rim_target_epoch == m_rimTargetEpoch) return;
    m_rimTargetEpoch = rim_target_epoch;
    UpdateRimTarget();
}

void FFBEngine::CarryOutRequests() {
    if (m_normResetRequested.exchange(false, std::memory_order_acq_rel)) ResetNormalization();
    if (m_slopeResetRequested.exchange(false, std::memory_order_acq_rel)) {
        // Empty history and full grip, so the detector starts afresh when it is switched on.
        m_slope.m_writeIndex = 0;
        m_slope.m_sampleCount = 0;
        m_slope.m_smoothedGripFactor = 1.0;
    }
}

void FFBEngine::ResetNormalization() {
    m_steeringRangeWarned = false;
    m_norm.ResetNormalization(target_rim_nm, m_vehicleClassText, m_vehicleName, m_services);
}

void FFBEngine::OnVehicleChanged() {
    ResetNormalization();
    ClearPerVehicleDiagnostics();
    m_slope.Reset();
    m_norm.LoadVehicle(m_vehicleClassText, m_vehicleName, m_services);
}

void FFBEngine::UpdateRimTarget() {
    m_targetRimNm = std::max(static_cast<double>(target_rim_nm), 1.0);
    m_targetRimNmInv = 1.0 / m_targetRimNm;
    // A preset starts the torque normalization from its own rim target.
    m_norm.m_sessionPeak = m_targetRimNm;
    m_norm.m_structuralMult = m_targetRimNmInv;
}

// ---- Snapshot queue --------------------------------------------------------------------------

void FFBEngine::PushSnapshot(const FFBSnapshot& snapshot) {
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    // The capacity is reserved, so appending never allocates; while the window is not draining
    // the queue the newest snapshots are the ones dropped.
    if (m_snapshots.size() < kSnapshotCapacity) m_snapshots.push_back(snapshot);
}

std::vector<FFBSnapshot> FFBEngine::TakeSnapshots() {
    // The replacement buffer is allocated here, on the caller's thread, so the force loop keeps
    // appending into reserved memory.
    std::vector<FFBSnapshot> fresh;
    fresh.reserve(kSnapshotCapacity);
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    fresh.swap(m_snapshots);
    return fresh;
}

// ---- Helpers ---------------------------------------------------------------------------------

void FFBEngine::ClearPerVehicleDiagnostics() {
    for (int i = 0; i < kMissingChannelCount; ++i) {
        m_missingCounter[i] = 0;
        m_missingWarned[i] = false;
    }
    m_grip.m_front.grip_missing_warned = false;
    m_grip.m_rear.grip_missing_warned = false;
    m_steeringRangeWarned = false;
    m_rear.m_yawRateSeeded = false;
    m_rear.m_yawAccelDerivedSeeded = false;
    m_filters.m_velocityPrimed = false;
    m_logYawSeeded = false;
    m_seeded = false;
}

double FFBEngine::SteeringRangeRad(const VehicleTelemetry& t) const {
    double range = t.mPhysicalSteeringWheelRange;
    if (!(range > 0.0) && rest_api_fallback_enabled) {
        const double deg = m_services.SteerLockDeg();
        if (deg > 0.0) range = deg * 0.017453292;
    }
    return range > 0.0 ? range : kDefaultSteeringRangeRad;
}

double FFBEngine::SteeringRangeDegReported(const VehicleTelemetry& received) const {
    const float range = received.mPhysicalSteeringWheelRange;
    double deg = range * kRadToDegSnapshot;
    if (rest_api_fallback_enabled && !(range > 0.0f)) {
        const double rest = m_services.SteerLockDeg();
        if (rest > 0.0) deg = rest;
    }
    return deg;
}

// The force loop's CheckVehicleChange calls UpdateVehicleMetadata on the same identification
// record with the same names just before every engine call, so by the time the engine's own
// UpdateVehicleMetadata runs, the record has usually already absorbed the change and reports
// "no change". The engine therefore does not rely on that result: it keeps the class text and
// entry name it last handled a change for and compares the names it is given with them. Each
// change of vehicle or class is so seen exactly once, whoever updated the record first. An
// absent name carries no information and is not a change (as in the metadata record).
bool FFBEngine::DetectVehicleChange(const char* vehicleClass, const char* vehicleName) {
    bool changed = false;
    if (vehicleName && !SameName(m_vehicleName, vehicleName)) {
        CopyName(m_vehicleName, vehicleName);
        changed = true;
    }
    if (vehicleClass && !SameName(m_vehicleClassText, vehicleClass)) {
        CopyName(m_vehicleClassText, vehicleClass);
        changed = true;
    }
    return changed;
}

void FFBEngine::ResetOnAllowedChange(bool resetThrottles) {
    m_rear.ResetYawState();  // kerb timer and every yaw-kick state
    if (resetThrottles) {
        m_lastCoreNanMsgTime = -999.0;
        m_lastAuxNanMsgTime = -999.0;
        m_lastFinalNanMsgTime = -999.0;
    }
    m_filters.ResetUpsampling();  // predictor, extrapolators, derivative history
    m_rear.m_steeringVelocity = 0.0;
    m_filters.m_shaftSmoothing = 0.0;
    m_smoothedLatAccel = 0.0;
    m_smoothedLongAccel = 0.0;
    m_rear.m_smoothedLatG = 0.0;
    m_longLoadFactor = 1.0;
    m_seeded = false;
}

void FFBEngine::SeedHistory(const VehicleTelemetry& received, double torque) {
    for (int w = 0; w < 4; ++w) {
        m_prevVertDeflection[w] = received.mWheel[w].mVerticalTireDeflection;
        m_prevWheelRotation[w] = received.mWheel[w].mWheelRotation;
        m_prevBrakePressure[w] = received.mWheel[w].mBrakePressure;
        m_prevSuspForce[w] = received.mWheel[w].mSuspForce;
        // The received record is not sanitised; a corrupt value must not become history.
        Sanitize(m_prevVertDeflection[w]);
        Sanitize(m_prevWheelRotation[w]);
        Sanitize(m_prevBrakePressure[w]);
        Sanitize(m_prevSuspForce[w]);
    }
    m_prevSteering = m_copy.mSteeringRaw;
    m_prevYawRate = m_copy.mLocalAngularVelocity[1];
    m_prevVertAccel = m_copy.mLocalAcceleration[1];
    // The gyro differentiates the steering angle; start it from where the wheel is.
    m_rear.m_prevSteeringAngle = SteeringRangeRad(m_copy) * 0.5 * m_copy.mSteeringRaw;
    m_rear.m_prevYawRate = m_copy.mLocalAngularVelocity[1];
    m_rear.m_yawRateSeeded = true;

    m_smoothedLatAccel = m_copy.mLocalAcceleration[0];
    m_smoothedLongAccel = m_copy.mLocalAcceleration[2];
    m_rear.m_smoothedLatG = m_copy.mLocalAcceleration[0] / kGravity;

    double load[4];
    const bool approximate = m_copy.mWheel[0].mTireLoad < 1.0;
    for (int w = 0; w < 4; ++w) {
        load[w] = !approximate ? m_copy.mWheel[w].mTireLoad
                  : w < 2      ? ApproxFrontLoad(m_copy.mWheel[w], m_norm.m_vehicleClass)
                               : ApproxRearLoad(m_copy.mWheel[w], m_norm.m_vehicleClass);
    }
    const double sum = load[0] + load[1] + load[2] + load[3];
    m_rear.m_smoothedLoadTransfer = sum > 1.0 ? ((load[1] + load[3]) - (load[0] + load[2])) / sum : 0.0;

    m_rear.m_steeringVelocity = 0.0;
    m_filters.m_shaftSmoothing = torque;
    m_norm.m_prevTorque = torque;
    m_norm.m_smoothedAbsTorque = std::fabs(torque);
    m_seeded = true;
}

namespace {
bool RideHeightChannelEmpty(const WheelTelemetry* w) {
    for (int i = 0; i < 4; ++i) {
        const double h = w[i].mRideHeight;
        if (h != 0.0) return false;
    }
    return true;
}
}  // namespace

void FFBEngine::DetectMissingData(const VehicleTelemetry& received, EffectContext& ctx) {
    const WheelTelemetry* w = m_copy.mWheel;
    const WheelTelemetry* rw = received.mWheel;
    const double recvSpeed = std::fabs(received.mLocalVelocity[2]);
    const double recvLat = std::fabs(received.mLocalAcceleration[0]);

    struct Check {
        bool holds;
        int limit;
        const char* message;
    };
    const Check checks[kMissingChannelCount] = {
        {Mean2(w[0].mTireLoad, w[1].mTireLoad) < 1.0 && ctx.speed > 1.0, 20,
         "Warning: Data for mTireLoad from the game seems to be missing for this car (%s). (Likely "
         "Encrypted/DLC Content). Using Suspension-based Fallback."},
        {Mean2(w[0].mSuspForce, w[1].mSuspForce) < 10.0 && recvSpeed > 1.0, 50,
         "Warning: Data for mSuspForce from the game seems to be missing for this car (%s). (Likely "
         "Encrypted/DLC Content). A fallback estimation will be used."},
        {Mean2(std::fabs(w[0].mSuspensionDeflection), std::fabs(w[1].mSuspensionDeflection)) < 1e-6 &&
             recvSpeed > 10.0,
         50,
         "Warning: Data for mSuspensionDeflection from the game seems to be missing for this car "
         "(%s). (Likely Encrypted/DLC Content). A fallback estimation will be used."},
        {Mean2(std::fabs(w[0].mLateralForce), std::fabs(w[1].mLateralForce)) < 1.0 && recvLat > 3.0, 50,
         "Warning: Data for mLateralForce (Front) from the game seems to be missing for this car "
         "(%s). (Likely Encrypted/DLC Content). A fallback estimation will be used."},
        {Mean2(std::fabs(rw[2].mLateralForce), std::fabs(rw[3].mLateralForce)) < 1.0 && recvLat > 3.0, 50,
         "Warning: Data for mLateralForce (Rear) from the game seems to be missing for this car "
         "(%s). (Likely Encrypted/DLC Content). A fallback estimation will be used."},
        {Mean2(std::fabs(w[0].mVerticalTireDeflection), std::fabs(w[1].mVerticalTireDeflection)) < 1e-6 &&
             recvSpeed > 10.0,
         50,
         "[WARNING] mVerticalTireDeflection is missing for car: %s. (Likely Encrypted/DLC Content). "
         "Road Texture fallback active."},
        {RideHeightChannelEmpty(w) && recvSpeed > 10.0, 50,
         "Warning: Data for mRideHeight from the game seems to be missing for this car (%s). (Likely "
         "Encrypted/DLC Content). No bottoming from ride height."},
    };

    // The counters rise while a channel looks empty and fall while it does not, so a channel
    // that is only briefly zero (a car at rest on one sample) does not trip the fallback. Held
    // far below overflow for a session left running for weeks.
    constexpr int kCounterCeiling = 1 << 30;
    for (int i = 0; i < kMissingChannelCount; ++i) {
        int& c = m_missingCounter[i];
        c = checks[i].holds ? std::min(c + 1, kCounterCeiling) : std::max(c - 1, 0);
        if (c > checks[i].limit && !m_missingWarned[i]) {
            Logger::Instance().LogFile(checks[i].message, m_copy.mVehicleName);
            m_missingWarned[i] = true;
        }
    }

    // A real car never rests exactly on 0.000 m on all four wheels: such a sample is no scrape.
    ctx.ride_height_missing = RideHeightChannelEmpty(w) ? 1 : 0;
    if (m_missingCounter[kMissingTireLoad] > 20) {
        ctx.front_load = Mean2(ApproxFrontLoad(w[0], m_norm.m_vehicleClass),
                               ApproxFrontLoad(w[1], m_norm.m_vehicleClass));
        ctx.tire_load_fallback = 1;
    } else {
        ctx.front_load = Mean2(w[0].mTireLoad, w[1].mTireLoad);
    }
}

void FFBEngine::CheckSteeringRange() {
    if (m_steeringRangeWarned || m_copy.mPhysicalSteeringWheelRange > 0.0f) return;
    const float rest = m_services.SteerLockDeg();
    // The request made on the car change answers a moment later: judge the range once it has.
    if (rest_api_fallback_enabled && !(rest > 0.0f) && m_services.RestBusy()) return;
    if (!rest_api_fallback_enabled || !(rest > 0.0f)) {
        Logger::Instance().Log(
            "[WARNING] Invalid PhysicalSteeringWheelRange (<=0) for %s. Soft Lock and Steering UI may "
            "be incorrect.",
            m_copy.mVehicleName);
    } else {
        Logger::Instance().Log("[FFB] Invalid Shared Memory Steering Range. Using REST API fallback: %.1f deg",
                               static_cast<double>(rest));
    }
    m_steeringRangeWarned = true;
}

// ---- The force computation -------------------------------------------------------------------

double FFBEngine::CalculateForce(const VehicleTelemetry* data, const char* vehicleClass,
                                 const char* vehicleName, float gameTorque, bool allowed, double dt,
                                 std::int8_t control) {
    if (!data) return 0.0;
    SyncDerived();
    CarryOutRequests();
    const VehicleTelemetry& in = *data;
    Logger& log = Logger::Instance();

    // 1. Core inputs: without them there is nothing sensible to compute; leave all state alone.
    if (!CoreInputsFinite(in, gameTorque)) {
        if (in.mElapsedTime > m_lastCoreNanMsgTime + 5.0) {
            log.LogFile(
                "[Diag] Core Physics NaN/Inf detected! (Steering, Accel, or Torque). FFB muted for this "
                "frame.");
            m_lastCoreNanMsgTime = in.mElapsedTime;
        }
        return 0.0;
    }

    // 2. Vehicle change (see DetectVehicleChange for how a change reaches us exactly once).
    {
        char track[64];
        std::memcpy(track, in.mTrackName, sizeof(track));
        track[sizeof(track) - 1] = '\0';  // the game's text may fill its field
        UpdateVehicleMetadata(m_vehicleMetadata, vehicleClass, vehicleName, track);
    }
    const bool vehicleChanged = DetectVehicleChange(vehicleClass, vehicleName);
    if (vehicleChanged) OnVehicleChanged();

    // 3. New frame and time step.
    const CallTiming timing = TimeCall(dt, in.mElapsedTime, in.mDeltaTime, m_lastElapsedTime);
    dt = timing.dt;
    const bool newFrame = timing.new_frame;
    m_lastDt = dt;
    m_lastNewFrame = newFrame;

    // 4. Our own copy; everything below reads the copy unless it says "received".
    std::memcpy(&m_copy, data, sizeof(VehicleTelemetry));
    m_received = data;

    // 5. Sanitise the copy.
    if (SanitizeCopy(m_copy) && in.mElapsedTime > m_lastAuxNanMsgTime + 5.0) {
        log.LogFile("[Diag] Auxiliary Wheel NaN/Inf detected and sanitized to 0.0.");
        m_lastAuxNanMsgTime = in.mElapsedTime;
    }

    // 6. Bring the 100 Hz channels to our rate.
    m_filters.UpsampleChannels(m_copy, dt, newFrame);

    // 7. Mute messages.
    const double now = m_copy.mElapsedTime;
    if (!m_safety.m_prevAllowed && allowed) {
        log.Log("[Safety] FFB Unmuted");
        m_safety.Trigger("FFB Unmuted", now);
    } else if (m_safety.m_prevAllowed && !allowed) {
        log.Log("[Safety] FFB Muted (Reason: %s)", now > 0.0 ? "Game/State Mute" : "Initialization");
    }
    m_safety.m_prevAllowed = allowed;

    // 8. Control messages; the first value seen is only stored.
    if (control != m_safety.m_prevControl) {
        if (m_safety.m_prevControl != -2) {
            log.Log("[Safety] mControl Transition: %d -> %d", static_cast<int>(m_safety.m_prevControl),
                    static_cast<int>(control));
            m_safety.Trigger("Control Transition", now);
        }
        m_safety.m_prevControl = control;
    }

    // 9. A change of allowed starts the filters afresh.
    if (allowed != m_lastResetAllowed) {
        ResetOnAllowedChange(true);
        m_lastResetAllowed = allowed;
    }

    // 11. Torque source (needed by the seeding as well).
    double torque = torque_source == 1 ? static_cast<double>(wheelbase_max_nm) * gameTorque
                                       : m_copy.mSteeringShaftTorque;

    // 10. Seeding on the first allowed call after a reset.
    if (allowed && !m_seeded) SeedHistory(in, Finite(torque) ? torque : 0.0);

    // 12.
    if (!Finite(torque)) return 0.0;

    // 13. Structural normalisation.
    m_norm.UpdateTorqueNormalization(*this, torque, m_copy.mLocalAcceleration[0] / kGravity, dt);

    // 14. A new car without a steering range from the game: ask the game's REST API.
    if (vehicleChanged && rest_api_fallback_enabled && !(in.mPhysicalSteeringWheelRange > 0.0f))
        m_services.RequestSteerLock(rest_api_port);

    // 15.
    EffectContext ctx;
    ctx.dt = dt;

    // 16.
    if (!(in.mDeltaTime > 1e-6)) {
        if (!m_dtInvalidWarned) {
            log.Log("[WARNING] Invalid DeltaTime (<=0). Using default %.4fs.", kDefaultDt);
            m_dtInvalidWarned = true;
        }
        ctx.dt_invalid = 1;
    }

    // 17.
    ctx.velocity_z = m_copy.mLocalVelocity[2];
    ctx.speed = std::fabs(ctx.velocity_z);

    // 18.
    CheckSteeringRange();

    // 19. Chassis smoothing: the simulated time weight transfer takes.
    {
        const double a = dt / (std::max(static_cast<double>(chassis_inertia_smoothing), 0.0001) + dt);
        if (m_seeded && allowed) {
            m_smoothedLatAccel += a * (m_copy.mLocalAcceleration[0] - m_smoothedLatAccel);
            m_smoothedLongAccel += a * (m_copy.mLocalAcceleration[2] - m_smoothedLongAccel);
        }
    }

    // 20-22. Axle loads and missing-data detection.
    const WheelTelemetry* wh = m_copy.mWheel;
    DetectMissingData(in, ctx);
    ctx.rear_load = ctx.tire_load_fallback
                        ? Mean2(ApproxRearLoad(wh[2], m_norm.m_vehicleClass), ApproxRearLoad(wh[3], m_norm.m_vehicleClass))
                        : Mean2(wh[2].mTireLoad, wh[3].mTireLoad);

    // 23-24. Static loads and the load peak.
    m_norm.UpdateStaticLoads(m_services, m_vehicleName, ctx.front_load, ctx.rear_load, ctx.speed, dt);
    m_norm.UpdateLoadPeak(auto_load_normalization_enabled, ctx.front_load, dt, vehicleChanged);

    // 25. Load factor.
    {
        const double x = CompressedLoadRatio(ctx.front_load, m_norm.m_staticFront);
        double& lf = m_norm.m_loadFactor;
        lf += dt / (dt + 0.1) * (x - lf);
        if (!Finite(lf)) lf = 1.0;
        ctx.texture_load_factor = std::min({lf, static_cast<double>(texture_load_cap), 10.0});
        ctx.brake_load_factor = std::min({lf, static_cast<double>(brake_load_cap), 10.0});
    }

    // 26.
    const double W = std::max(static_cast<double>(wheelbase_max_nm), 1.0);

    // 27.
    ctx.speed_gate = SpeedGate(ctx.speed, speed_gate_lower, speed_gate_upper);

    // 28. Front grip.
    const AxleGripResult front =
        m_grip.EvaluateAxleGrip(*this, wh[0], wh[1], AxleGripInputFor(true, ctx), &m_slope, data, true);
    ctx.front_grip = front.grip;
    ctx.front_grip_fallback = front.fallback;
    m_frontGripRaw = front.raw_grip;
    m_grip.m_frontSlipAngle = front.slip_angle;

    // 29. Torque filters.
    double base = m_filters.FilterBaseTorque(*this, torque, m_copy, ctx);

    // 30. Understeer.
    ctx.grip_factor = UndersteerGripFactor(ctx.front_grip, understeer_gamma, understeer);
    const double effGrip = torque_passthrough ? 1.0 : ctx.grip_factor;

    // 31. Longitudinal load: heavier under braking, lighter under acceleration.
    {
        const double target = LongitudinalLoadTarget(m_smoothedLongAccel, long_load_effect, long_load_transform);
        const double a = std::clamp(dt / (long_load_smoothing + dt + 1e-9), 0.0, 1.0);
        m_longLoadFactor += a * (target - m_longLoadFactor);
        if (!Finite(m_longLoadFactor)) m_longLoadFactor = 1.0;
    }
    const double effLong = torque_passthrough ? 1.0 : m_longLoadFactor;

    // 32. Base component.
    const double B = (torque_source == 1 ? ingame_ffb_gain : steering_shaft_gain) * base * effGrip;
    double baseComponent = B * effLong * ctx.speed_gate;
    ctx.long_load_delta = (effLong - 1.0) * B * ctx.speed_gate;

    // 33. Effect modules, in this order.
    ApplyEffects(ctx);

    // 34. Muted: only the soft lock keeps acting, so the wheel keeps its end stop.
    if (!allowed) {
        baseComponent = 0.0;
        base = 0.0;
        MuteAllButSoftLock(ctx);
    }

    // 35. Sum.
    SumScales scales;
    scales.structural_mult = m_norm.m_structuralMult;
    scales.rim_target_nm = std::max(static_cast<double>(target_rim_nm), 1.0);
    scales.wheel_nm = W;
    scales.vibration_gain = vibration_gain;
    scales.gain = gain;
    double force = SumForce(baseComponent, ctx, scales);

    // 36. The window smooths from the wheel's last command, which lives after the inversion.
    force = m_safety.ApplyGainReduction(force, dt, invert_force ? -1.0 : 1.0);

    // 37. Minimum force, to overcome the wheel's own friction.
    // Muted, only while the soft lock pushes back beyond full lock.
    if (allowed || (std::fabs(m_copy.mSteeringRaw) > 1.0 && std::fabs(ctx.soft_lock) > 0.5))
        force = ApplyMinimumForce(force, min_force);

    // 38.
    if (invert_force) force = -force;

    // 39.
    m_safety.CheckFullLock(m_copy.mSteeringRaw, force, dt);

    // 40. History for the next call.
    for (int w = 0; w < 4; ++w) {
        m_prevVertDeflection[w] = wh[w].mVerticalTireDeflection;
        m_prevWheelRotation[w] = wh[w].mWheelRotation;
        m_prevBrakePressure[w] = wh[w].mBrakePressure;
    }
    m_prevSuspForce[0] = wh[0].mSuspForce;
    m_prevSuspForce[1] = wh[1].mSuspForce;
    m_prevVertAccel = m_copy.mLocalAcceleration[1];

    // 41. Outputs.
    FFBSnapshot snap;
    {
        const WheelTelemetry* rw = in.mWheel;
        snap.total = static_cast<float>(force);
        snap.base = static_cast<float>(base);
        snap.sop_base = static_cast<float>(ctx.sop_base);
        snap.lateral_load = static_cast<float>(ctx.lateral_load);
        snap.understeer_drop = static_cast<float>(steering_shaft_gain * base * (1.0 - effGrip));
        snap.oversteer_boost = static_cast<float>(ctx.sop_force - ctx.sop_base);
        snap.rear_torque = static_cast<float>(ctx.rear_torque);
        snap.scrub_drag = static_cast<float>(ctx.scrub_drag);
        snap.yaw_kick = static_cast<float>(ctx.yaw_kick);
        snap.gyro_damping = static_cast<float>(ctx.gyro_damping);
        snap.road_texture = static_cast<float>(ctx.road_texture);
        snap.slide_texture = static_cast<float>(ctx.slide_texture);
        snap.lockup_vibration = static_cast<float>(ctx.lockup_vibration);
        snap.spin_vibration = static_cast<float>(ctx.spin_vibration);
        snap.bottoming_crunch = static_cast<float>(ctx.bottoming_crunch);
        snap.abs_pulse = static_cast<float>(ctx.abs_pulse);
        snap.long_load_delta = static_cast<float>(ctx.long_load_delta);
        snap.soft_lock = static_cast<float>(ctx.soft_lock);
        snap.session_peak = static_cast<float>(m_norm.m_sessionPeak);
        snap.clipping = std::fabs(force) > 0.99 ? 1.0f : 0.0f;
        snap.front_load = static_cast<float>(ctx.front_load);
        snap.rear_load = static_cast<float>(ctx.rear_load);
        snap.rear_lateral_force = static_cast<float>(ctx.rear_lateral_force);
        snap.front_grip = static_cast<float>(ctx.front_grip);
        snap.rear_grip = static_cast<float>(ctx.rear_grip);
        snap.front_slip_ratio = static_cast<float>(Mean2(SlipRatio(wh[0]), SlipRatio(wh[1])));
        snap.front_slip_angle = static_cast<float>(m_grip.m_frontSlipAngle);
        snap.front_slip_angle_raw = static_cast<float>(RawSlipAngle(wh[0], wh[1]));
        snap.rear_slip_angle = static_cast<float>(m_rear.m_rearSlipAngle);
        snap.rear_slip_angle_raw = static_cast<float>(RawSlipAngle(rw[2], rw[3]));
        snap.raw_torque = static_cast<float>(torque);
        snap.shaft_torque = static_cast<float>(in.mSteeringShaftTorque);
        snap.game_torque = gameTorque;
        snap.steering = static_cast<float>(in.mSteeringRaw);
        snap.front_tire_load = static_cast<float>(Mean2(wh[0].mTireLoad, wh[1].mTireLoad));
        snap.front_grip_raw = static_cast<float>(Mean2(wh[0].mGripFract, wh[1].mGripFract));
        snap.rear_grip_raw = static_cast<float>(Mean2(rw[2].mGripFract, rw[3].mGripFract));
        snap.front_susp_force = static_cast<float>(Mean2(wh[0].mSuspForce, wh[1].mSuspForce));
        snap.front_ride_height_min = static_cast<float>(std::min(double(wh[0].mRideHeight), double(wh[1].mRideHeight)));
        snap.rear_lateral_force_raw = static_cast<float>(Mean2(rw[2].mLateralForce, rw[3].mLateralForce));
        snap.velocity_z = static_cast<float>(ctx.velocity_z);
        snap.throttle = static_cast<float>(in.mThrottleRaw);
        snap.brake = static_cast<float>(in.mBrakeRaw);
        snap.lateral_accel = static_cast<float>(in.mLocalAcceleration[0]);
        snap.front_patch_vel_lat =
            static_cast<float>(Mean2(std::fabs(wh[0].mPatchVelocityLat), std::fabs(wh[1].mPatchVelocityLat)));
        snap.front_tire_deflection =
            static_cast<float>(Mean2(wh[0].mVerticalTireDeflection, wh[1].mVerticalTireDeflection));
        snap.front_patch_vel_long = static_cast<float>(Mean2(wh[0].mPatchVelocityLong, wh[1].mPatchVelocityLong));
        snap.rear_patch_vel_lat =
            static_cast<float>(Mean2(std::fabs(rw[2].mPatchVelocityLat), std::fabs(rw[3].mPatchVelocityLat)));
        snap.rear_patch_vel_long = static_cast<float>(Mean2(rw[2].mPatchVelocityLong, rw[3].mPatchVelocityLong));
        const double rangeDeg = SteeringRangeDegReported(in);
        snap.steering_angle_deg = static_cast<float>(in.mSteeringRaw * rangeDeg * 0.5);
        snap.steering_range_deg = static_cast<float>(rangeDeg);
        snap.tire_load_fallback = ctx.tire_load_fallback;
        snap.grip_fallback = (ctx.front_grip_fallback || ctx.rear_grip_fallback) ? 1 : 0;
        snap.dt_invalid = ctx.dt_invalid;
        snap.torque_frequency = static_cast<float>(m_filters.m_torqueFrequency);
        snap.tire_radius = static_cast<float>(wh[0].mUndeflectedRadiusCm / 100.0);
        snap.slope_current = static_cast<float>(m_slope.m_slopeCurrent);
        snap.loop_rate_hz = static_cast<float>(loop_rate_hz);
        snap.telemetry_rate_hz = static_cast<float>(telemetry_rate_hz);
        snap.hardware_rate_hz = static_cast<float>(hardware_rate_hz);
        snap.shaft_torque_rate_hz = static_cast<float>(shaft_torque_rate_hz);
        snap.game_torque_rate_hz = static_cast<float>(game_torque_rate_hz);
        snap.physics_rate_hz = static_cast<float>(physics_rate_hz);
    }
    PushSnapshot(snap);
    m_readouts.torque_frequency.store(m_filters.m_torqueFrequency, std::memory_order_relaxed);
    m_readouts.wheel_frequency.store(m_filters.m_wheelFrequency, std::memory_order_relaxed);
    m_readouts.slope_current.store(m_slope.m_slopeCurrent, std::memory_order_relaxed);
    m_readouts.slope_grip.store(m_slope.m_smoothedGripFactor, std::memory_order_relaxed);

    if (m_telemetryLogger && m_telemetryLogger->IsLogging()) {
        TelemetryFrame frame;
        FillTelemetryFrame(frame, in, gameTorque, dt, ctx, snap);
        m_telemetryLogger->PushFrame(frame);
    }

    if (!Finite(force)) {
        if (now > m_lastFinalNanMsgTime + 5.0) {
            log.Log("[Diag] Final output force is NaN/Inf! Internal math instability detected. Muting FFB.");
            m_lastFinalNanMsgTime = now;
        }
        // Whatever produced the value may sit in a smoothing state and would mute every later
        // call; start the filters afresh so the next sane sample produces force again.
        ResetOnAllowedChange(false);
        force = 0.0;
    }
    const double out = std::clamp(force, -1.0, 1.0);
    // What the wheel gets from a reduced call is what the limiter continues from: the clamped
    // value, or a force far above full scale would read as a spike on every sample.
    m_safety.HandOver(out);
    return out;
}

void FFBEngine::FillTelemetryFrame(TelemetryFrame& f, const VehicleTelemetry& in, float gameTorque, double dt,
                                   const EffectContext& ctx, const FFBSnapshot& snap) {
    const VehicleTelemetry& c = m_copy;
    const auto F = [](double v) { return static_cast<float>(v); };

    f.Time = c.mElapsedTime;
    f.DeltaTime = dt;
    f.Speed = F(std::fabs(c.mLocalVelocity[2]));
    f.LatAccel = F(c.mLocalAcceleration[0]);
    f.LongAccel = F(c.mLocalAcceleration[2]);
    f.YawRate = F(c.mLocalAngularVelocity[1]);
    f.Steering = F(c.mSteeringRaw);
    f.Throttle = F(c.mThrottleRaw);
    f.Brake = F(c.mBrakeRaw);
    f.RawSteering = F(in.mSteeringRaw);
    f.RawThrottle = F(in.mThrottleRaw);
    f.RawBrake = F(in.mBrakeRaw);
    f.RawLatAccel = F(in.mLocalAcceleration[0]);
    f.RawLongAccel = F(in.mLocalAcceleration[2]);
    f.RawGameYawAccel = F(in.mLocalAngularAcceleration[1]);
    f.RawGameShaftTorque = F(in.mSteeringShaftTorque);
    f.RawGameGenTorque = gameTorque;

    const float slipDivisor = std::max(f.Speed, 1.0f);
    for (int w = 0; w < 4; ++w) {
        const WheelTelemetry& r = in.mWheel[w];
        const WheelTelemetry& k = c.mWheel[w];
        f.RawLoad[w] = F(r.mTireLoad);
        f.RawSlipVelLat[w] = F(r.mPatchVelocityLat);
        f.RawSlipVelLong[w] = F(r.mPatchVelocityLong);
        f.RawRideHeight[w] = F(r.mRideHeight);
        f.RawSuspDeflection[w] = F(r.mSuspensionDeflection);
        f.RawSuspForce[w] = F(r.mSuspForce);
        f.RawBrakePressure[w] = F(r.mBrakePressure);
        f.RawRotation[w] = F(r.mWheelRotation);
        f.SlipAngle[w] = F(k.mPatchVelocityLat) / slipDivisor;
        f.SlipRatio[w] = F(SlipRatio(k));
        f.Grip[w] = F(k.mGripFract);
        f.Load[w] = F(k.mTireLoad);
        f.RideHeight[w] = F(k.mRideHeight);
        f.SuspDeflection[w] = F(k.mSuspensionDeflection);
        f.ApproxLoad[w] = F(w < 2 ? ApproxFrontLoad(k, m_norm.m_vehicleClass) : ApproxRearLoad(k, m_norm.m_vehicleClass));
    }

    f.CalcSlipAngleFront = F(m_grip.m_frontSlipAngle);
    f.CalcSlipAngleRear = F(m_rear.m_rearSlipAngle);
    f.CalcGripFront = F(ctx.front_grip);
    f.CalcGripRear = F(ctx.rear_grip);
    f.GripDelta = F(ctx.front_grip - ctx.rear_grip);
    f.CalcRearLatForce = F(ctx.rear_lateral_force);
    f.SmoothedYawAccel = F(m_rear.m_smoothedYawAccel);
    f.LatLoadNorm = F(m_rear.m_smoothedLoadTransfer);
    f.dG_dt = F(m_slope.m_dGdt);
    f.dAlpha_dt = F(m_slope.m_dAlphaDt);
    f.SlopeCurrent = F(m_slope.m_slopeCurrent);
    f.SlopeRaw = F(m_slope.m_slopeRaw);
    f.SlopeNum = F(m_slope.m_slopeNum);
    f.SlopeDenom = F(m_slope.m_slopeDenom);
    f.HoldTimer = F(m_slope.m_holdTimer);
    f.InputSlipSmooth = F(m_slope.m_smoothedSlip);
    f.SlopeSmoothed = F(m_slope.m_smoothedGripFactor);
    f.Confidence = F(m_slope.SlopeConfidence(*this, m_slope.m_dAlphaDt));
    f.SurfaceFL = F(c.mWheel[0].mSurfaceType);
    f.SurfaceFR = F(c.mWheel[1].mSurfaceType);
    f.SlopeTorque = F(m_slope.m_torqueSlope);
    f.SlewLimitedG = F(m_slope.m_slewLimitedG);
    f.SessionPeakTorque = F(m_norm.m_sessionPeak);
    f.LongitudinalLoadFactor = F(m_longLoadFactor);
    f.StructuralMult = F(m_norm.m_structuralMult);
    f.VibrationMult = F(m_norm.m_loadFactor);

    double rangeDeg = in.mPhysicalSteeringWheelRange * kRadToDegLog;
    if (rest_api_fallback_enabled && !(in.mPhysicalSteeringWheelRange > 0.0f)) {
        const double rest = m_services.SteerLockDeg();
        if (rest > 0.0) rangeDeg = rest;
    }
    f.SteeringRangeDeg = F(rangeDeg);
    f.SteeringAngleDeg = f.RawSteering * f.SteeringRangeDeg * 0.5f;
    f.DebugFreq = F(m_filters.m_torqueFrequency);
    f.TireRadius = F(c.mWheel[0].mUndeflectedRadiusCm / 100.0);

    f.FFBTotal = snap.total;
    f.FFBBase = snap.base;
    f.FFBUndersteerDrop = snap.understeer_drop;
    f.FFBOversteerBoost = snap.oversteer_boost;
    f.FFBSoP = F(ctx.sop_force);
    f.FFBRearTorque = F(ctx.rear_torque);
    f.FFBScrubDrag = F(ctx.scrub_drag);
    f.FFBYawKick = F(ctx.yaw_kick);
    f.FFBGyroDamping = F(ctx.gyro_damping);
    f.FFBRoadTexture = F(ctx.road_texture);
    f.FFBSlideTexture = F(ctx.slide_texture);
    f.FFBLockupVibration = F(ctx.lockup_vibration);
    f.FFBSpinVibration = F(ctx.spin_vibration);
    f.FFBBottomingCrunch = F(ctx.bottoming_crunch);
    f.FFBABSPulse = F(ctx.abs_pulse);
    f.FFBSoftLock = F(ctx.soft_lock);

    f.ExtrapolatedYawAccel = F(c.mLocalAngularAcceleration[1]);
    const double yawRate = f.YawRate;
    if (!m_logYawSeeded) {
        m_logPrevYawRate = yawRate;
        m_logYawSeeded = true;
    }
    f.DerivedYawAccel = f.DeltaTime > 0.000001 ? F((yawRate - m_logPrevYawRate) / f.DeltaTime) : 0.0f;
    m_logPrevYawRate = yawRate;
    f.FFBShaftTorque = F(c.mSteeringShaftTorque);
    f.FFBGenTorque = gameTorque;
    f.GripFactor = F(ctx.grip_factor);
    f.SpeedGate = F(ctx.speed_gate);
    f.FrontLoadPeakRef = F(m_norm.m_loadPeakRef);
    f.PhysicsRate = F(physics_rate_hz);
    f.Clipping = snap.clipping > 0.5f ? 1 : 0;
    f.WarnBits = static_cast<std::uint8_t>((ctx.tire_load_fallback ? kWarnTireLoadFallback : 0) |
                                           (snap.grip_fallback ? kWarnGripFallback : 0) |
                                           (ctx.dt_invalid ? kWarnDtInvalid : 0) |
                                           (ctx.ride_height_missing ? kWarnRideHeightMissing : 0));
    f.Marker = 0;
}
