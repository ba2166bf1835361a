#pragma once
// The force-feedback engine: the settings it computes with, the state of the force computation
// and of every effect module, the safety window and the limiter, the player's vehicle
// identification, and the outputs published for the graphs and the telemetry log.
//
// What the force loop asks, once per physics tick: who the player's car is
// (IdentifyPlayerVehicle), the force for this block (ComputeBlockForce), one limiter step
// (LimitOutput) or, without a car, one step towards 0 (NeutralOutput). The engine is the one
// judge of a change of car and of a mute; the loop keeps only its ease-in and the resampling.
//
// How the modules are wired
// -------------------------
// CalculateForce runs the pipeline stage by stage and calls each module at its stage. A module
// is a plain class holding its own state, a private member of FFBEngine (m_safety, m_filters,
// m_grip, m_norm, m_slope, m_rear, m_textures, m_softLock). It never sees the engine: its
// operations take the settings record, the engine's telemetry copy (sanitised and upsampled), the
// numbers it needs, and this call's EffectContext (inputs set by the pipeline, and the module's
// own output fields, which it alone writes). What a module needs of the engine's state or of
// another module (the previous per-wheel values, the static loads, the steering velocity) the
// engine gathers and hands over (GatherEffectInputs, FFBEngineEffects.cpp). The pipeline's
// resets and seedings go through the modules' own small methods (Seed, ResetMotion,
// RestartHistory, ...).
//
// Services: the debug log, the telemetry log, the REST interface, the static-load table, the
// manufacturer source and the loop's rates are handed in at construction (EngineServices); the
// engine calls no process-wide object.
//
// Threads: the engine belongs to the force loop's thread. Its settings arrive as a whole record
// (ApplySettings, from the window's published snapshot); what the window reads back leaves through
// the snapshot queue (its own short mutex) and the readouts (atomics); the window's resets are
// requests the next computation carries out.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ffb/EffectContext.h"
#include "ffb/EngineServices.h"
#include "ffb/FFBSnapshot.h"
#include "ffb/GripLoad.h"
#include "ffb/Normalization.h"
#include "ffb/RearAxleEffects.h"
#include "ffb/SafetyMonitor.h"
#include "ffb/SignalFilters.h"
#include "ffb/SlopeDetector.h"
#include "ffb/SoftLock.h"
#include "ffb/VibrationTextures.h"
#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"
#include "settings/EngineSettings.h"
#include "settings/Settings.h"

class ILogSink;
class TelemetryLogger;
struct SharedDataBlock;
struct TelemetryFrame;
struct VehicleScoring;

// The missing-data checks of the force computation, one counter and one once-per-vehicle
// warning each.
enum MissingChannel : int {
    kMissingTireLoad = 0,
    kMissingSuspForce,
    kMissingSuspDeflection,
    kMissingFrontLatForce,
    kMissingRearLatForce,
    kMissingVertDeflection,
    kMissingRideHeight,
    kMissingChannelCount,
};

class FFBEngine {
public:
    // Everything the engine reaches outside itself comes in `services`; what is left out is
    // "nothing there" (no log lines, no telemetry frames, no REST answer, no stored load).
    explicit FFBEngine(const EngineServices& services = {});
    FFBEngine(const FFBEngine&) = delete;
    FFBEngine& operator=(const FFBEngine&) = delete;

    // One telemetry sample in, one normalised force (-1..1) out. Returns 0.0 without a record or
    // when the core inputs are not finite.
    double CalculateForce(const VehicleTelemetry* data, const char* vehicleClass, const char* vehicleName,
                          float gameTorque, bool allowed, double dt, std::int8_t control);

    // ---- What the force loop asks, once per physics tick ----
    // The player's car in this block: its identification (the engine's one detection of a change
    // of car or class, which the next computation acts on). True on a change.
    bool IdentifyPlayerVehicle(const SharedDataBlock& block);
    // The same from the texts alone (class, entry name, track; each may be null).
    bool IdentifyVehicle(const char* vehicleClass, const char* vehicleName, const char* trackName);
    // The force for the player's car of `block` at this tick, before the ease-in and the limiter:
    // a stutter in the game's clock opens the safety window, and a car not under the player's
    // control gets no force at all.
    double ComputeBlockForce(const SharedDataBlock& block, const VehicleTelemetry& telemetry,
                             const VehicleScoring& scoring, bool allowed, double dt);
    // The limiter: one step of the wheel's command towards `force` (restricted: the lower rate).
    double LimitOutput(double force, double dt, bool restricted);
    // No car to compute for: the wheel's command one restricted step towards 0.
    double NeutralOutput(double dt);
    // The wheel's last command, as the limiter keeps it.
    double LastOutput() const;

    // Snapshot queue for the graphs window: at most kSnapshotCapacity queued; newer ones are
    // dropped while full. TakeSnapshots hands over all queued snapshots, oldest first.
    static constexpr std::size_t kSnapshotCapacity = 100;
    void PushSnapshot(const FFBSnapshot& snapshot);
    std::vector<FFBSnapshot> TakeSnapshots();

    // Clears the missing-data counters and their warnings, the grip-missing warnings, the
    // steering-range warning and the seeding state, so the next car is diagnosed afresh.
    // Called by the static-load lookup on a vehicle change.
    void ClearPerVehicleDiagnostics();

    // Lock-to-lock steering range in radians: the game's value, else the REST answer when the
    // fallback is enabled, else 540 degrees.
    double SteeringRangeRad(const VehicleTelemetry& t) const;
    // Steering range in degrees as reported in the snapshot and the telemetry log: the game's
    // value (may be 0 or less) times radToDeg, replaced by the REST answer when enabled and positive.
    double SteeringRangeDegReported(const VehicleTelemetry& received, double radToDeg) const;

    // Takes a new settings record as a whole (the force loop, at the start of a physics tick).
    void ApplySettings(const EngineSettings& settings);
    // The settings the engine computes with.
    const EngineSettings& Settings() const { return m_settings; }
    // Tests only: edits the live record in place, as a published record would replace it.
    EngineSettings& SettingsForTest() { return m_settings; }
    // Re-derives what follows from the settings: a new rim target restarts the normalization.
    void SyncDerived();
    // The window's resets, carried out by the next computation.
    void RequestNormalizationReset() { m_normResetRequested.store(true, std::memory_order_release); }
    void RequestSlopeReset() { m_slopeResetRequested.store(true, std::memory_order_release); }
    // The force loop, when the car's data comes back after it was away (a new connection, data
    // resuming): the predictors, extrapolators, histories and smoothing start from the next
    // sample as after a mute, so nothing takes the jump over the gap for a slope.
    void StartFiltersAfresh() { ResetOnAllowedChange(false); }
    // Starts the torque normalization from the rim target and reloads the car's static loads
    // (the panel's reset, carried out by the computation; also part of a vehicle change).
    void ResetNormalization();

    // Derived from target_rim_nm whenever a preset is applied: the rim target held at 1 Nm or
    // more, and its reciprocal.
    double TargetRimNm() const { return m_targetRimNm; }
    double TargetRimNmInv() const { return m_targetRimNmInv; }
    void UpdateRimTarget();

    // What the settings panel shows of the computation, as of the last call.
    struct Readouts {
        std::atomic<double> torque_frequency{0.0};  // Hz, the flat-spot estimate
        std::atomic<double> wheel_frequency{0.0};   // Hz, the wheel's own rotation
        std::atomic<double> slope_current{0.0};
        std::atomic<double> slope_grip{1.0};
    };
    const Readouts& GetReadouts() const { return m_readouts; }

    // The player's vehicle identification record (read on the force loop's thread; other
    // threads take its mutex).
    const VehicleMetadata& Vehicle() const { return m_vehicleMetadata; }

private:
    // The tests' one way to the state below (tests/support/EngineTestAccess.h).
    friend struct EngineTestAccess;

    EngineSettings m_settings;
    EngineServices m_services;
    Readouts m_readouts;
    double m_targetRimNm = 10.0;
    double m_targetRimNmInv = 0.1;
    VehicleMetadata m_vehicleMetadata;
    // A change of car or class seen by the identification and not yet acted on by a computation.
    bool m_vehicleChangePending = false;
    double m_lastBlockElapsed = -1.0;  // the game clock of the last block computed, for stutters

    // ---- Modules ----
    SafetyMonitor m_safety;
    SignalFilters m_filters;
    GripLoad m_grip;
    Normalization m_norm;
    SlopeDetector m_slope;
    RearAxleEffects m_rear;
    VibrationTextures m_textures;
    SoftLock m_softLock;

    // ---- Pipeline state ----
    VehicleTelemetry m_copy{};        // the engine's own, sanitised and upsampled copy
    double m_lastElapsedTime = -1.0;  // mElapsedTime of the last new frame
    bool m_lastResetAllowed = true;   // allowed at the previous call, for the filter reset
    bool m_seeded = false;            // history values stored since the last reset
    int m_missingCounter[kMissingChannelCount] = {};
    bool m_missingWarned[kMissingChannelCount] = {};
    bool m_dtInvalidWarned = false;  // once per engine, not per vehicle
    std::atomic<bool> m_steeringRangeWarned{false};
    double m_lastCoreNanMsgTime = -999.0;
    double m_lastAuxNanMsgTime = -999.0;
    double m_lastFinalNanMsgTime = -999.0;

    double m_smoothedLatAccel = 0.0;   // m/s^2, chassis smoothing
    double m_smoothedLongAccel = 0.0;  // m/s^2, chassis smoothing
    double m_longLoadFactor = 1.0;

    // Previous per-wheel values (FL, FR, RL, RR) for the textures and the kerb detection; only
    // the front suspension forces are refreshed after the seeding.
    double m_prevVertDeflection[4] = {};
    double m_prevWheelRotation[4] = {};
    double m_prevBrakePressure[4] = {};
    double m_prevSuspForce[4] = {};
    double m_prevVertAccel = 0.0;  // derived mLocalAcceleration y
    double m_prevYawRate = 0.0;    // yaw rate at the seeding

    // Per-call values kept for the snapshot, the telemetry log and diagnostics.
    double m_lastDt = 0.0;        // time step used by the last call that got past the core check
    bool m_lastNewFrame = false;  // whether that call carried a new game frame

    // The vehicle the engine last handled a change for (class text and entry name, cut to 63
    // characters like the vehicle metadata).
    char m_vehicleName[64] = {};
    char m_vehicleClassText[64] = {};

    // Telemetry log's derived yaw acceleration: previous yaw rate of the last logged frame.
    double m_logPrevYawRate = 0.0;
    bool m_logYawSeeded = false;

    // The static-load lookup and the per-vehicle resets after a change of vehicle or class.
    void OnVehicleChanged();
    // Outputs stage (FFBEngineOutputs.cpp): the call's snapshot, and the telemetry frame filled from it.
    struct CallOutputs {
        double force = 0.0;           // after inversion, before the clamp
        double base = 0.0;            // the filtered base torque (0 while muted)
        double effective_grip = 1.0;  // the understeer factor as applied
        double raw_torque = 0.0;      // the selected torque source
        float game_torque = 0.0f;
    };
    FFBSnapshot MakeSnapshot(const VehicleTelemetry& received, const EffectContext& ctx, const CallOutputs& o) const;
    void FillTelemetryFrame(TelemetryFrame& f, const VehicleTelemetry& received, double dt, const EffectContext& ctx,
                            const FFBSnapshot& snap);

    // ---- The stages of one call, in the pipeline's order (FFBEngine.cpp) ----
    // What the input stage hands on.
    struct CallInput {
        float game_torque = 0.0f;
        bool allowed = false;
        bool vehicle_changed = false;
        bool new_frame = true;
        double dt = 0.0025;  // the step this call uses
    };
    // The base torque stage's results.
    struct BaseTorque {
        double filtered = 0.0;        // the torque after smoothing and the notch filters
        double effective_grip = 1.0;  // the understeer factor as applied (1 with passthrough)
        double component = 0.0;       // the base component of the sum, Nm
    };
    // Input conditioning: checks the core inputs, handles a vehicle change, times the call, makes the
    // sanitised and upsampled copy. False when the call has nothing to compute.
    bool ConditionInput(const VehicleTelemetry& received, const char* vehicleClass, const char* vehicleName, double dt,
                        CallInput& call);
    // Mute and control: the messages with their safety windows; the reset on a change of
    // allowed.
    void TrackMuteAndControl(bool allowed, std::int8_t control);
    // Grip and load: normalization, chassis smoothing, axle loads and missing data, static loads,
    // load factor, speed gate and front grip, into ctx.
    void EstimateGripAndLoad(const VehicleTelemetry& received, const CallInput& call, double torque,
                             EffectContext& ctx);
    // Base torque: the filtered torque shaped by understeer and longitudinal load.
    BaseTorque ComputeBaseTorque(double torque, EffectContext& ctx);
    // Sum: the mute, then the components summed and scaled to the wheel.
    double SumComponents(bool allowed, BaseTorque& base, EffectContext& ctx) const;
    // Safety and shaping: safety window, minimum force, inversion, full-lock watch.
    double ApplySafetyAndShaping(double force, bool allowed, const EffectContext& ctx, double dt);
    // History: the previous-call values of the textures and the kerb detection.
    void StoreHistory();
    // Outputs: the snapshot, the readouts and the telemetry frame.
    void Publish(const VehicleTelemetry& received, const EffectContext& ctx, const CallOutputs& outputs, double dt);
    // The NaN guard and the clamp; hands the result to the limiter.
    double FinishOutput(double force);
    // What the effect modules read of the engine's state for this call (FFBEngineEffects.cpp).
    EffectInputs GatherEffectInputs(unsigned needs) const;
    AxleGripInput AxleGripInputFor(bool front, const EffectContext& ctx) const;
    // Effects: every effect module adds its component to ctx, in the pipeline's order.
    void ApplyEffects(EffectContext& ctx);
    // Clears the filters and histories (a change of allowed; also after a non-finite result,
    // then without touching the message throttles).
    void ResetOnAllowedChange(bool resetThrottles);
    void SeedHistory(const VehicleTelemetry& received, double torque);
    void DetectMissingData(const VehicleTelemetry& received, EffectContext& ctx);
    void CheckSteeringRange();

    void CarryOutRequests();

    std::uint32_t m_rimTargetEpoch = UINT32_MAX;  // the settings' epoch the rim target is from
    std::atomic<bool> m_normResetRequested{false};
    std::atomic<bool> m_slopeResetRequested{false};
    std::mutex m_snapshotMutex;
    std::vector<FFBSnapshot> m_snapshots;
};
