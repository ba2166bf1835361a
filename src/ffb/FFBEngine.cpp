#include "ffb/FFBEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ffb/ForceSum.h"
#include "ffb/Gravity.h"
#include "ffb/InputConditioning.h"
#include "ffb/LoadShaping.h"
#include "ffb/Preset.h"
#include "logging/LogSink.h"
#include "logging/TelemetryFrame.h"
#include "logging/TelemetryLogger.h"

namespace {

constexpr double kDefaultDt = 0.0025;
constexpr double kDefaultSteeringRangeRad = 9.4247;  // 540 degrees lock to lock

bool Finite(double v) { return std::isfinite(v); }

// Replaces a non-finite value by 0; true when it did.
bool Sanitize(double& v) {
    if (Finite(v)) return false;
    v = 0.0;
    return true;
}

// Copies a possibly absent text into a 64-byte field, cut to 63 characters.
void CopyName(char (&dst)[64], const char* src) {
    std::strncpy(dst, src, sizeof(dst) - 1);
    dst[sizeof(dst) - 1] = '\0';
}

}  // namespace

FFBEngine::FFBEngine(const EngineServices& services) : m_services(services), m_safety(m_settings) {
    m_safety.SetClock(&m_copy);
    m_safety.SetLog(m_services.log);
    m_norm.SetLog(m_services.log);
    m_softLock.SetLog(m_services.log);
    // An engine built without a manufacturer source asks nobody.
    m_vehicleMetadata.manufacturer = m_services.manufacturer ? m_services.manufacturer : &NoManufacturerSource();
    m_snapshots.reserve(kSnapshotCapacity);
    Preset().Apply(m_settings);
    SyncDerived();
}

void FFBEngine::ApplySettings(const EngineSettings& settings) {
    m_settings = settings;
    m_vehicleMetadata.restPort.store(m_settings.rest_api_port, std::memory_order_relaxed);
    SyncDerived();
}

void FFBEngine::SyncDerived() {
    if (m_settings.rim_target_epoch == m_rimTargetEpoch) return;
    m_rimTargetEpoch = m_settings.rim_target_epoch;
    UpdateRimTarget();
}

void FFBEngine::CarryOutRequests() {
    if (m_normResetRequested.exchange(false, std::memory_order_acq_rel)) ResetNormalization();
    if (m_slopeResetRequested.exchange(false, std::memory_order_acq_rel)) m_slope.RestartHistory();
}

void FFBEngine::ResetNormalization() {
    m_steeringRangeWarned = false;
    m_norm.ResetNormalization(m_settings.target_rim_nm, m_vehicleClassText, m_vehicleName, m_services);
}

void FFBEngine::OnVehicleChanged() {
    ResetNormalization();
    ClearPerVehicleDiagnostics();
    m_slope.Reset();
    m_norm.LoadVehicle(m_vehicleClassText, m_vehicleName, m_services);
}

void FFBEngine::UpdateRimTarget() {
    m_targetRimNm = std::max(static_cast<double>(m_settings.target_rim_nm), 1.0);
    m_targetRimNmInv = 1.0 / m_targetRimNm;
    // A preset starts the torque normalization from its own rim target.
    m_norm.StartFromRimTarget(m_targetRimNm, m_targetRimNmInv);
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
    m_grip.ClearMissingWarnings();
    m_steeringRangeWarned = false;
    m_rear.ForgetSeeding();
    m_filters.ForgetVelocity();
    m_logYawSeeded = false;
    m_seeded = false;
}

double FFBEngine::SteeringRangeRad(const VehicleTelemetry& t) const {
    double range = t.mPhysicalSteeringWheelRange;
    if (!(range > 0.0) && m_settings.rest_api_fallback_enabled) {
        const double deg = m_services.SteerLockDeg();
        if (deg > 0.0) range = deg * 0.017453292;
    }
    return range > 0.0 ? range : kDefaultSteeringRangeRad;
}

// The identification record is the one judge of a change (an absent name is none); whichever
// of the loop's look at the block or the computation's own texts sees it first, the next
// computation acts on it once.
bool FFBEngine::IdentifyPlayerVehicle(const SharedDataBlock& block) {
    const bool changed = CheckVehicleChange(m_vehicleMetadata, block);
    m_vehicleChangePending = m_vehicleChangePending || changed;
    return changed;
}

bool FFBEngine::IdentifyVehicle(const char* vehicleClass, const char* vehicleName, const char* trackName) {
    const bool changed = UpdateVehicleMetadata(m_vehicleMetadata, vehicleClass, vehicleName, trackName);
    m_vehicleChangePending = m_vehicleChangePending || changed;
    return changed;
}

double FFBEngine::ComputeBlockForce(const SharedDataBlock& block, const VehicleTelemetry& tel,
                                    const VehicleScoring& scoring, bool allowed, double dt) {
    // Frames lost between two blocks: the force after the gap comes in under the safety window.
    if (m_settings.stutter_safety_enabled && m_lastBlockElapsed > 0.0 &&
        tel.mElapsedTime - m_lastBlockElapsed > m_settings.stutter_threshold * tel.mDeltaTime) {
        m_safety.Trigger("Lost Frames", -1.0);
    }
    m_lastBlockElapsed = tel.mElapsedTime;
    // The game's texts may fill their whole field without a NUL.
    const GameText vehicleClass(scoring.mVehicleClass);
    const GameText vehicleName(scoring.mVehicleName);
    const double force = CalculateForce(&tel, vehicleClass.c_str(), vehicleName.c_str(), block.mGeneric.mGameFfbTorque,
                                        allowed, dt, scoring.mControl);
    // Not the player's hands on the wheel (the AI, a replay): nothing at all, the soft lock too.
    return scoring.mControl != 0 ? 0.0 : force;
}

double FFBEngine::LimitOutput(double force, double dt, bool restricted) {
    return m_safety.Process(force, dt, restricted);
}

double FFBEngine::NeutralOutput(double dt) { return m_safety.Process(0.0, dt, true); }

double FFBEngine::LastOutput() const { return m_safety.LastOutput(); }

void FFBEngine::ResetOnAllowedChange(bool resetThrottles) {
    m_rear.ResetYawState();  // kerb timer and every yaw-kick state
    if (resetThrottles) {
        m_lastCoreNanMsgTime = -999.0;
        m_lastAuxNanMsgTime = -999.0;
        m_lastFinalNanMsgTime = -999.0;
    }
    m_filters.ResetUpsampling();  // predictor, extrapolators, derivative history
    m_rear.ResetMotion();
    m_filters.SeedShaftSmoothing(0.0);
    m_smoothedLatAccel = 0.0;
    m_smoothedLongAccel = 0.0;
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
    m_prevYawRate = m_copy.mLocalAngularVelocity[1];
    m_prevVertAccel = m_copy.mLocalAcceleration[1];
    m_smoothedLatAccel = m_copy.mLocalAcceleration[0];
    m_smoothedLongAccel = m_copy.mLocalAcceleration[2];

    double load[4];
    const bool approximate = m_copy.mWheel[0].mTireLoad < 1.0;
    for (int w = 0; w < 4; ++w) {
        load[w] = !approximate ? m_copy.mWheel[w].mTireLoad
                  : w < 2      ? ApproxFrontLoad(m_copy.mWheel[w], m_norm.m_vehicleClass)
                               : ApproxRearLoad(m_copy.mWheel[w], m_norm.m_vehicleClass);
    }
    const double sum = load[0] + load[1] + load[2] + load[3];
    const double loadTransfer = sum > 1.0 ? ((load[1] + load[3]) - (load[0] + load[2])) / sum : 0.0;

    // The gyro differentiates the steering angle; start it from where the wheel is.
    m_rear.Seed(SteeringRangeRad(m_copy) * 0.5 * m_copy.mSteeringRaw, m_copy.mLocalAngularVelocity[1],
                m_copy.mLocalAcceleration[0] / kGravity, loadTransfer);
    m_filters.SeedShaftSmoothing(torque);
    m_norm.SeedTorque(torque);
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
        {Mean2(std::fabs(w[0].mSuspensionDeflection), std::fabs(w[1].mSuspensionDeflection)) < 1e-6 && recvSpeed > 10.0,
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
            LogTo(m_services.log, false, checks[i].message, m_copy.mVehicleName);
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
    if (m_settings.rest_api_fallback_enabled && !(rest > 0.0f) && m_services.RestBusy()) return;
    if (!m_settings.rest_api_fallback_enabled || !(rest > 0.0f)) {
        LogTo(m_services.log, true,
              "[WARNING] Invalid PhysicalSteeringWheelRange (<=0) for %s. Soft Lock and Steering UI may "
              "be incorrect.",
              m_copy.mVehicleName);
    } else {
        LogTo(m_services.log, true, "[FFB] Invalid Shared Memory Steering Range. Using REST API fallback: %.1f deg",
              static_cast<double>(rest));
    }
    m_steeringRangeWarned = true;
}

// ---- The force computation -------------------------------------------------------------------

// One call runs the stages in the pipeline's order; each stage reads the call's records and
// writes its own part of them.
double FFBEngine::CalculateForce(const VehicleTelemetry* data, const char* vehicleClass, const char* vehicleName,
                                 float gameTorque, bool allowed, double dt, std::int8_t control) {
    if (!data) return 0.0;
    SyncDerived();
    CarryOutRequests();
    const VehicleTelemetry& in = *data;

    CallInput call;
    call.game_torque = gameTorque;
    call.allowed = allowed;
    if (!ConditionInput(in, vehicleClass, vehicleName, dt, call)) return 0.0;  // input conditioning
    TrackMuteAndControl(allowed, control);                                     // mute and control

    // Torque source; the seeding stores it as the history.
    const double torque = m_settings.torque_source == 1 ? static_cast<double>(m_settings.wheelbase_max_nm) * gameTorque
                                                        : m_copy.mSteeringShaftTorque;
    if (allowed && !m_seeded) SeedHistory(in, Finite(torque) ? torque : 0.0);
    if (!Finite(torque)) return 0.0;

    EffectContext ctx;
    ctx.dt = call.dt;
    EstimateGripAndLoad(in, call, torque, ctx);                   // grip and load
    BaseTorque base = ComputeBaseTorque(torque, ctx);             // base torque
    ApplyEffects(ctx);                                            // effects
    double force = SumComponents(allowed, base, ctx);             // sum
    force = ApplySafetyAndShaping(force, allowed, ctx, call.dt);  // safety and shaping
    StoreHistory();                                               // history

    // Outputs: one snapshot per call feeds the graphs and, while logging, the telemetry frame.
    CallOutputs outputs;
    outputs.force = force;
    outputs.base = base.filtered;
    outputs.effective_grip = base.effective_grip;
    outputs.raw_torque = torque;
    outputs.game_torque = gameTorque;
    Publish(in, ctx, outputs, call.dt);
    return FinishOutput(force);
}

bool FFBEngine::ConditionInput(const VehicleTelemetry& in, const char* vehicleClass, const char* vehicleName, double dt,
                               CallInput& call) {
    ILogSink* log = m_services.log;
    // Core inputs: without them there is nothing sensible to compute; leave all state alone.
    if (!CoreInputsFinite(in, call.game_torque)) {
        if (in.mElapsedTime > m_lastCoreNanMsgTime + 5.0) {
            LogTo(log, false,
                  "[Diag] Core Physics NaN/Inf detected! (Steering, Accel, or Torque). FFB muted for this "
                  "frame.");
            m_lastCoreNanMsgTime = in.mElapsedTime;
        }
        return false;
    }

    // Vehicle change (see DetectVehicleChange for how a change reaches us exactly once).
    {
        char track[64];
        std::memcpy(track, in.mTrackName, sizeof(track));
        track[sizeof(track) - 1] = '\0';  // the game's text may fill its field
        IdentifyVehicle(vehicleClass, vehicleName, track);
    }
    call.vehicle_changed = m_vehicleChangePending;
    m_vehicleChangePending = false;
    if (call.vehicle_changed) {
        // The names the normalization and the static loads are keyed by, as the record holds them.
        CopyName(m_vehicleName, m_vehicleMetadata.vehicleName);
        CopyName(m_vehicleClassText, m_vehicleMetadata.className.c_str());
        OnVehicleChanged();
    }

    // New frame and time step.
    const CallTiming timing = TimeCall(dt, in.mElapsedTime, in.mDeltaTime, m_lastElapsedTime);
    call.dt = timing.dt;
    call.new_frame = timing.new_frame;
    m_lastDt = call.dt;
    m_lastNewFrame = call.new_frame;

    // Our own copy; everything below reads the copy unless it says "received".
    std::memcpy(&m_copy, &in, sizeof(VehicleTelemetry));

    // Sanitise the copy.
    if (SanitizeCopy(m_copy) && in.mElapsedTime > m_lastAuxNanMsgTime + 5.0) {
        LogTo(log, false, "[Diag] Auxiliary Wheel NaN/Inf detected and sanitized to 0.0.");
        m_lastAuxNanMsgTime = in.mElapsedTime;
    }

    // Bring the 100 Hz channels to our rate.
    m_filters.UpsampleChannels(m_copy, call.dt, call.new_frame, m_settings.low_latency);
    return true;
}

void FFBEngine::TrackMuteAndControl(bool allowed, std::int8_t control) {
    m_safety.ObserveMuteAndControl(allowed, control, m_copy.mElapsedTime);

    // A change of allowed starts the filters afresh.
    if (allowed != m_lastResetAllowed) {
        ResetOnAllowedChange(true);
        m_lastResetAllowed = allowed;
    }
}

void FFBEngine::EstimateGripAndLoad(const VehicleTelemetry& in, const CallInput& call, double torque,
                                    EffectContext& ctx) {
    const double dt = call.dt;
    // Structural normalisation.
    m_norm.UpdateTorqueNormalization(m_settings, torque, m_copy.mLocalAcceleration[0] / kGravity, dt);

    // A new car without a steering range from the game: ask the game's REST API.
    if (call.vehicle_changed && m_settings.rest_api_fallback_enabled && !(in.mPhysicalSteeringWheelRange > 0.0f))
        m_services.RequestSteerLock(m_settings.rest_api_port);

    // A game frame without a time step: the default step stands in, reported once.
    if (!(in.mDeltaTime > 1e-6)) {
        if (!m_dtInvalidWarned) {
            LogTo(m_services.log, true, "[WARNING] Invalid DeltaTime (<=0). Using default %.4fs.", kDefaultDt);
            m_dtInvalidWarned = true;
        }
        ctx.dt_invalid = 1;
    }

    // Forward speed.
    ctx.velocity_z = m_copy.mLocalVelocity[2];
    ctx.speed = std::fabs(ctx.velocity_z);

    CheckSteeringRange();

    // Chassis smoothing: the simulated time weight transfer takes.
    {
        const double a = dt / (std::max(static_cast<double>(m_settings.chassis_inertia_smoothing), 0.0001) + dt);
        if (m_seeded && call.allowed) {
            m_smoothedLatAccel += a * (m_copy.mLocalAcceleration[0] - m_smoothedLatAccel);
            m_smoothedLongAccel += a * (m_copy.mLocalAcceleration[2] - m_smoothedLongAccel);
        }
    }

    // Axle loads and missing-data detection.
    const WheelTelemetry* wh = m_copy.mWheel;
    DetectMissingData(in, ctx);
    ctx.rear_load = ctx.tire_load_fallback ? Mean2(ApproxRearLoad(wh[2], m_norm.m_vehicleClass),
                                                   ApproxRearLoad(wh[3], m_norm.m_vehicleClass))
                                           : Mean2(wh[2].mTireLoad, wh[3].mTireLoad);

    // Static loads and the load peak.
    m_norm.UpdateStaticLoads(m_services, m_vehicleName, ctx.front_load, ctx.rear_load, ctx.speed, dt);
    m_norm.UpdateLoadPeak(m_settings.auto_load_normalization_enabled, ctx.front_load, dt, call.vehicle_changed);

    // Load factor.
    {
        const double lf = m_norm.UpdateLoadFactor(ctx.front_load, dt);
        ctx.texture_load_factor = std::min({lf, static_cast<double>(m_settings.texture_load_cap), 10.0});
        ctx.brake_load_factor = std::min({lf, static_cast<double>(m_settings.brake_load_cap), 10.0});
    }

    // Speed gate: the low-speed fade of the effects.
    ctx.speed_gate = SpeedGate(ctx.speed, m_settings.speed_gate_lower, m_settings.speed_gate_upper);

    // Front grip.
    const AxleGripResult front = m_grip.EvaluateAxleGrip(m_settings, wh[0], wh[1], AxleGripInputFor(true, ctx),
                                                         &m_slope, &in, true);
    ctx.front_grip = front.grip;
    ctx.front_grip_fallback = front.fallback;
}

FFBEngine::BaseTorque FFBEngine::ComputeBaseTorque(double torque, EffectContext& ctx) {
    const double dt = ctx.dt;
    BaseTorque b;
    // Torque filters.
    b.filtered = m_filters.FilterBaseTorque(m_settings, torque, m_copy, ctx);

    // Understeer.
    ctx.grip_factor = UndersteerGripFactor(ctx.front_grip, m_settings.understeer_gamma, m_settings.understeer);
    b.effective_grip = m_settings.torque_passthrough ? 1.0 : ctx.grip_factor;

    // Longitudinal load: heavier under braking, lighter under acceleration.
    {
        const double target = LongitudinalLoadTarget(m_smoothedLongAccel, m_settings.long_load_effect,
                                                     m_settings.long_load_transform);
        const double a = std::clamp(dt / (m_settings.long_load_smoothing + dt + 1e-9), 0.0, 1.0);
        m_longLoadFactor += a * (target - m_longLoadFactor);
        if (!Finite(m_longLoadFactor)) m_longLoadFactor = 1.0;
    }
    const double effLong = m_settings.torque_passthrough ? 1.0 : m_longLoadFactor;

    // Base component.
    const double B = (m_settings.torque_source == 1 ? m_settings.ingame_ffb_gain : m_settings.steering_shaft_gain) *
                     b.filtered * b.effective_grip;
    b.component = B * effLong * ctx.speed_gate;
    ctx.long_load_delta = (effLong - 1.0) * B * ctx.speed_gate;
    return b;
}

double FFBEngine::SumComponents(bool allowed, BaseTorque& base, EffectContext& ctx) const {
    // Muted: only the soft lock keeps acting, so the wheel keeps its end stop.
    if (!allowed) {
        base.component = 0.0;
        base.filtered = 0.0;
        MuteAllButSoftLock(ctx);
    }

    // Sum, scaled by the wheel.
    SumScales scales;
    scales.structural_mult = m_norm.m_structuralMult;
    scales.rim_target_nm = std::max(static_cast<double>(m_settings.target_rim_nm), 1.0);
    scales.wheel_nm = std::max(static_cast<double>(m_settings.wheelbase_max_nm), 1.0);
    scales.vibration_gain = m_settings.vibration_gain;
    scales.gain = m_settings.gain;
    return SumForce(base.component, ctx, scales);
}

double FFBEngine::ApplySafetyAndShaping(double force, bool allowed, const EffectContext& ctx, double dt) {
    // The window smooths from the wheel's last command, which lives after the inversion.
    force = m_safety.ApplyGainReduction(force, dt, m_settings.invert_force ? -1.0 : 1.0);

    // Minimum force, to overcome the wheel's own friction; muted, only while the soft lock
    // pushes back beyond full lock.
    if (allowed || (std::fabs(m_copy.mSteeringRaw) > 1.0 && std::fabs(ctx.soft_lock) > 0.5))
        force = ApplyMinimumForce(force, m_settings.min_force);

    if (m_settings.invert_force) force = -force;

    // Full-lock watch, on the force as the wheel gets it.
    m_safety.CheckFullLock(m_copy.mSteeringRaw, force, dt);
    return force;
}

void FFBEngine::StoreHistory() {
    const WheelTelemetry* wh = m_copy.mWheel;
    for (int w = 0; w < 4; ++w) {
        m_prevVertDeflection[w] = wh[w].mVerticalTireDeflection;
        m_prevWheelRotation[w] = wh[w].mWheelRotation;
        m_prevBrakePressure[w] = wh[w].mBrakePressure;
    }
    m_prevSuspForce[0] = wh[0].mSuspForce;
    m_prevSuspForce[1] = wh[1].mSuspForce;
    m_prevVertAccel = m_copy.mLocalAcceleration[1];
}

void FFBEngine::Publish(const VehicleTelemetry& in, const EffectContext& ctx, const CallOutputs& outputs, double dt) {
    const FFBSnapshot snap = MakeSnapshot(in, ctx, outputs);
    PushSnapshot(snap);
    m_readouts.torque_frequency.store(m_filters.m_torqueFrequency, std::memory_order_relaxed);
    m_readouts.wheel_frequency.store(m_filters.m_wheelFrequency, std::memory_order_relaxed);
    m_readouts.slope_current.store(m_slope.m_slopeCurrent, std::memory_order_relaxed);
    m_readouts.slope_grip.store(m_slope.m_smoothedGripFactor, std::memory_order_relaxed);

    TelemetryLogger* telemetryLog = m_services.telemetry_log;
    if (telemetryLog && telemetryLog->IsLogging()) {
        TelemetryFrame frame;
        FillTelemetryFrame(frame, in, dt, ctx, snap);
        telemetryLog->PushFrame(frame);
    }
}

double FFBEngine::FinishOutput(double force) {
    if (!Finite(force)) {
        const double now = m_copy.mElapsedTime;
        if (now > m_lastFinalNanMsgTime + 5.0) {
            LogTo(m_services.log, true,
                  "[Diag] Final output force is NaN/Inf! Internal math instability detected. Muting FFB.");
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
