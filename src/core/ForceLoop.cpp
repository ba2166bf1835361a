#include "core/ForceLoop.h"

#include "base/LoopRates.h"
#include "base/Version.h"
#include "core/LoopClock.h"
#include "core/SampleRateLimits.h"
#include "ffb/FFBEngine.h"
#include "game/SharedMemoryLayout.h"
#include "game/TelemetrySource.h"
#include "game/VehicleIdentification.h"
#include "io/WheelOutput.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPhysicsDt = 0.0025;
constexpr int64_t kTickNs = 1000000;  // 1 ms
constexpr int64_t kLowRateIntervalNs = 60LL * 1000000000LL;
constexpr int kPausedPhase = 9;

// Cut to fit; the record was cleared before.
template <size_t N>
void CopyInto(char (&dst)[N], const char* text) {
    for (size_t n = 0; text && n + 1 < N && text[n] != '\0'; ++n) dst[n] = text[n];
}

}  // namespace

struct ForceLoop::AlignedBlock {
    alignas(kSharedCopyAlignment) SharedDataBlock block{};
};

ForceLoop::ForceLoop(const ForceLoopParts& parts)
    : m_parts(parts),
      m_game(parts.game),
      m_engine(parts.engine),
      m_log(parts.log),
      m_copy(std::make_unique<AlignedBlock>()),
      m_block(m_copy->block),
      m_logStart(std::make_unique<LogStartRecord>()) {}

ForceLoop::~ForceLoop() = default;

void ForceLoop::StartCounters(int64_t nowNs) {
    m_loopCounter.Start(nowNs);
    m_physicsCounter.Start(nowNs);
    m_hardwareCounter.Start(nowNs);
    m_elapsedMonitor.Start(nowNs);
    m_shaftTorqueMonitor.Start(nowNs);
    m_gameTorqueMonitor.Start(nowNs);
}

void ForceLoop::Run(const std::atomic<bool>& running) {
    ILoopClock& clock = m_parts.clock;
    LogTo(m_log, false, "[FFB] Loop Started.");
    int64_t deadline = clock.NowNs();
    StartCounters(deadline);
    while (true) {
        // The deadline accumulates: a late tick is not re-based, the loop catches up after a stall.
        deadline += kTickNs;
        Tick(clock.NowNs());
        clock.SleepUntilNs(deadline);
        if (!running.load()) break;
    }
    LogTo(m_log, false, "[FFB] Loop Stopped.");
}

void ForceLoop::Tick(int64_t nowNs) {
    m_loopCounter.Tick(nowNs);
    bool physics;
    bool copied = false;
    if (m_lowLatency) {
        // The game's data is read on every tick so that a frame is computed on the tick it lands.
        if (m_state != LoopState::Disconnected && m_game.IsConnected()) {
            copied = true;
            m_framePending = CopyAndSeeNewFrame() || m_framePending;
        }
        physics = m_frameScheduler.IsPhysicsTick(m_framePending);
        if (physics) m_framePending = false;
    } else {
        physics = m_scheduler.IsPhysicsTick();
    }
    if (physics) PhysicsTick(nowNs, copied);
    const double force = Resample(physics);
    PublishRates();
    if (m_parts.wheel.UpdateForce(force)) m_hardwareCounter.Tick(nowNs);
}

void ForceLoop::PublishRates() {
    LiveLoopRates* rates = m_parts.rates;
    if (!rates) return;
    LiveLoopRates::Write(rates->loop_hz, m_loopCounter.RateHz());
    LiveLoopRates::Write(rates->physics_hz, m_physicsCounter.RateHz());
    LiveLoopRates::Write(rates->telemetry_hz, m_elapsedMonitor.RateHz());
    LiveLoopRates::Write(rates->hardware_hz, m_hardwareCounter.RateHz());
    LiveLoopRates::Write(rates->shaft_torque_hz, m_shaftTorqueMonitor.RateHz());
    LiveLoopRates::Write(rates->game_torque_hz, m_gameTorqueMonitor.RateHz());
}

void ForceLoop::TakeSettings() {
    const PublishedSettings* newest = m_parts.settings.TakeNewest();
    if (!newest) return;
    m_engine.ApplySettings(newest->engine);
    m_parts.wheel.UseWheelSettings(static_cast<int>(newest->engine.wheel_update_rate), newest->engine.wheel_write_gain);
    m_logPath = newest->log_path;
}

// A new frame: the game torque or the player's game time moved since the last look.
bool ForceLoop::CopyAndSeeNewFrame() {
    m_game.CopyTelemetry(m_block);  // a copy that failed leaves the block, so nothing is new
    const float gameTorque = m_block.mGeneric.mGameFfbTorque;
    const uint8_t index = m_block.mPlayerVehicleIndex;
    const double elapsed = index < kMaxVehicles ? m_block.mVehicleTelemetry[index].mElapsedTime : -1.0;
    const bool changed = !(gameTorque == m_frameGameTorque) || !(elapsed == m_frameElapsed);
    m_frameGameTorque = gameTorque;
    m_frameElapsed = elapsed;
    return changed;
}

// A change of mode (taken with the settings on a physics tick) hands the resampler over at the
// force the wheel has.
double ForceLoop::Resample(bool physics) {
    if (m_engine.Settings().low_latency != m_lowLatency) {
        m_lowLatency = m_engine.Settings().low_latency;
        if (m_lowLatency) {
            m_lowDelay.Fill(m_lastForce);
        } else {
            m_upsampler.Fill(m_lastForce);
        }
    }
    m_lastForce = m_lowLatency ? m_lowDelay.Step(m_lastPhysicsOutput, physics)
                               : m_upsampler.Step(m_lastPhysicsOutput, physics);
    return m_lastForce;
}

void ForceLoop::PhysicsTick(int64_t nowNs, bool copied) {
    TakeSettings();
    TakeLogRequest();
    m_physicsCounter.Tick(nowNs);
    if (m_lastLowRateWarningNs < 0) m_lastLowRateWarningNs = nowNs;
    bool inRealtime = false;
    const VehicleTelemetry* tel = nullptr;
    const VehicleScoring* scoring = nullptr;

    GameFacts facts;
    facts.connected = ConnectionTick(nowNs);
    if (facts.connected) {
        if (!copied) m_game.CopyTelemetry(m_block);
        if (m_engine.IdentifyPlayerVehicle(m_block)) AnnounceCarChange();
        inRealtime = m_game.InRealtime();
        const long sessionType = m_game.SessionType();
        const bool stale = m_game.IsStale(100);
        // Frozen data is no driving: a game killed without removing its objects ends the session.
        const bool dataStopped = DataStoppedTick();
        facts.driving = inRealtime && m_game.PlayerControl() == 0 && m_game.GamePhase() != kPausedPhase && !dataStopped;
        const uint8_t index = m_block.mPlayerVehicleIndex;
        if (!stale && m_block.mPlayerHasVehicle && index < kMaxVehicles) {
            tel = &m_block.mVehicleTelemetry[index];
            scoring = &m_block.mVehicleScoring[index];
        }
        facts.forceAllowed = scoring && SafetyMonitor::IsFfbAllowed(*scoring);
        Enter(StateFor(facts), sessionType);
    }

    // Never while driving: the state of this tick is known by now.
    if (WheelTestTick(nowNs)) {
        RateHealthCheck(inRealtime, nowNs);
        return;
    }
    if (tel) {
        ComputeForce(*tel, *scoring, nowNs);
    } else {
        NeutralPath();
    }
    RateHealthCheck(inRealtime, nowNs);
}

void ForceLoop::ComputeForce(const VehicleTelemetry& tel, const VehicleScoring& scoring, int64_t nowNs) {
    FFBEngine& engine = m_engine;
    m_elapsedMonitor.Observe(tel.mElapsedTime, nowNs);
    m_shaftTorqueMonitor.Observe(tel.mSteeringShaftTorque, nowNs);
    m_gameTorqueMonitor.Observe(m_block.mGeneric.mGameFfbTorque, nowNs);

    if (m_dataAway) {
        // A jump over the gap is no slope: the predictors start from this sample.
        engine.StartFiltersAfresh();
        m_dataAway = false;
        m_easeInPending = true;
    }
    const bool allowed = m_state == LoopState::Driving;
    double force = engine.ComputeBlockForce(m_block, tel, scoring, allowed, kPhysicsDt);
    if (allowed && m_easeInPending) {
        m_easeIn.Start(engine.LastOutput());
        m_easeInPending = false;
    }
    force = m_easeIn.Step(force, kPhysicsDt);
    const bool restricted = !allowed || scoring.mFinishStatus != 0;
    m_lastPhysicsOutput = engine.LimitOutput(force, kPhysicsDt, restricted);
}

// The connection policy lives here, the same with and without a window: retry every 2 s while
// disconnected; when the game goes, end the driving session as leaving the car does.
bool ForceLoop::ConnectionTick(int64_t nowNs) {
    bool connected = m_game.IsConnected();
    if (!connected && m_state != LoopState::Disconnected) Enter(LoopState::Disconnected, m_lastSessionType);
    if (!connected && (m_lastConnectAttemptNs == INT64_MIN || nowNs - m_lastConnectAttemptNs >= kReconnectIntervalNs)) {
        m_lastConnectAttemptNs = nowNs;
        connected = m_game.Connect();
    }
    return connected;
}

void ForceLoop::Enter(LoopState next, long sessionType) {
    SessionAndLogControl(InSession(next), sessionType);
    if (next == LoopState::Disconnected) m_dataStopped = false;
    m_state = next;
    m_lastSessionType = sessionType;
}

bool ForceLoop::DataStoppedTick() {
    const bool stopped = m_game.IsStale(kDataStoppedMs);
    if (stopped != m_dataStopped) {
        m_dataStopped = stopped;
        if (stopped) {
            LogTo(m_log, true, "[GameConnector] The game's data stopped: nothing new for %d s.", kDataStoppedMs / 1000);
        } else {
            LogTo(m_log, true, "[GameConnector] The game's data resumed.");
        }
    }
    return stopped;
}

void ForceLoop::NeutralPath() {
    m_dataAway = true;
    m_easeIn.Cancel();
    m_lastPhysicsOutput = m_engine.NeutralOutput(kPhysicsDt);
}

void ForceLoop::SessionAndLogControl(bool driving, long sessionType) {
    TelemetryLogger& telemetry = m_parts.telemetryLog;
    const bool wasDriving = InSession(m_state);
    const bool armed = m_autoStartLogging;
    if (m_logRunning && !telemetry.IsLogging()) {
        // The log ended on its own: its file could not be opened or writing it failed. A new
        // file in the same place would fail again.
        m_logRunning = false;
        m_logStartFailed = true;
        SayLoggingStaysOff();
    }
    bool entered = false;
    bool messaged = false;
    if (driving && !wasDriving) {
        entered = true;
    } else if (driving && wasDriving && m_lastSessionType != -1 && m_lastSessionType != sessionType) {
        LogTo(m_log, false, "[Game] Session Type Changed (%ld -> %ld). Restarting log.", m_lastSessionType,
              sessionType);
        StopTelemetryLog();
        entered = true;
    }
    if (entered) {
        LogTo(m_log, false, "[Game] User entered driving session (Control: Player).");
        messaged = true;
    } else if (armed && !telemetry.IsLogging() && driving && !m_logStartFailed) {
        LogTo(m_log, false, "[Game] Logging manually enabled while driving.");
        messaged = true;
    }
    if (messaged && armed && !telemetry.IsLogging() && m_block.mPlayerVehicleIndex < kMaxVehicles) {
        // A file that cannot be opened shows a few ticks later, as a log that ended on its own.
        StartTelemetryLog();
        m_logRunning = true;
    }
    if (!driving && wasDriving) {
        LogTo(m_log, false, "[Game] User exited driving session.");
        m_logStartFailed = false;
        StopTelemetryLog();
    }
}

// Once per session at most (each says why, after the logger's own line when a write failed).
// The logger keeps the ended run's file name readable without a lock until the next start.
void ForceLoop::SayLoggingStaysOff() {
    TelemetryLogger& telemetry = m_parts.telemetryLog;
    if (telemetry.LastEnd() == TelemetryLogger::EndKind::Busy) {
        LogTo(m_log, true,
              "[Game] The telemetry log could not start: the logs before it are still being written. "
              "Logging stays off until the next session.");
    } else if (telemetry.LastEnd() == TelemetryLogger::EndKind::WriteFailed) {
        LogTo(m_log, true, "[Game] Writing the telemetry log %s failed. Logging stays off until the next session.",
              telemetry.LastEndFileName());
    } else {
        LogTo(m_log, true, "[Game] Could not open the telemetry log %s. Logging stays off until the next session.",
              telemetry.LastEndFileName());
    }
}

// A request: the logger's writer thread drains and closes the file.
void ForceLoop::StopTelemetryLog() {
    m_logRunning = false;
    if (m_parts.telemetryLog.IsLogging()) m_parts.telemetryLog.RequestStop();
}

// The window's switch. Disarmed, the log running ends now, here, so nothing can start another
// from a switch the loop has not seen yet.
void ForceLoop::TakeLogRequest() {
    const LogRequest* request = m_parts.logRequests.TakeNewest();
    if (!request) return;
    m_autoStartLogging = request->armed;
    m_logStartFailed = false;  // switched again: a log that could not be opened is tried again
    if (!request->armed) StopTelemetryLog();
}

// Fills the logger's fixed record (no allocation) and posts it: the writer thread names, opens
// and heads the file.
void ForceLoop::StartTelemetryLog() {
    const VehicleScoring& scoring = m_block.mVehicleScoring[m_block.mPlayerVehicleIndex];
    LogStartRecord& start = *m_logStart;
    start = LogStartRecord{};
    const GameText vehicleClass(scoring.mVehicleClass);
    const GameText vehicleName(scoring.mVehicleName);
    const GameText track(m_block.mScoring.mTrackName);
    CopyInto(start.driver, "Auto");
    CopyInto(start.vehicle, vehicleName.c_str());
    CopyInto(start.carClass, ClassDisplayName(ClassFromNames(vehicleClass.c_str(), vehicleName.c_str())));
    CopyInto(start.carBrand, BrandNameFromNames(vehicleClass.c_str(), vehicleName.c_str()));
    CopyInto(start.track, track.c_str());
    CopyInto(start.appVersion, kAppVersion);
    CopyInto(start.directory, m_logPath);
    start.settings = m_engine.Settings();
    m_parts.telemetryLog.RequestStart(start);
}

// Copies into fixed buffers and publishes: no allocation, no lock, no wait for the main thread.
// The record is read without its mutex because this thread is the only one that writes it.
void ForceLoop::AnnounceCarChange() {
    if (!m_parts.carChanges) return;
    const VehicleMetadata& meta = m_engine.Vehicle();
    static_assert(sizeof(CarChange::vehicle_name) == sizeof(meta.vehicleName), "the record's key, whole");
    CarChange change;
    std::memcpy(change.vehicle_name, meta.vehicleName, sizeof(change.vehicle_name) - 1);
    const char* className = ClassDisplayName(meta.vehicleClass);
    for (size_t n = 0; n + 1 < sizeof(change.class_name) && className[n] != '\0'; ++n)
        change.class_name[n] = className[n];
    change.sequence = ++m_carChangeSequence;
    m_parts.carChanges->Publish(change);
}

void ForceLoop::RateHealthCheck(bool inRealtime, int64_t nowNs) {
    double loop, physics, telemetry, torque, target;
    loop = m_loopCounter.RateHz();
    physics = m_physicsCounter.RateHz();
    telemetry = m_elapsedMonitor.RateHz();
    const bool gameTorque = m_engine.Settings().torque_source == 1;
    torque = gameTorque ? m_gameTorqueMonitor.RateHz() : m_shaftTorqueMonitor.RateHz();
    target = TorqueRateTarget(gameTorque);
    const LowRates lowRates = FindLowRates(loop, physics, telemetry, torque, target);
    if (!inRealtime || !lowRates.Any() || nowNs - m_lastLowRateWarningNs < kLowRateIntervalNs) return;

    // Built in a fixed buffer: this thread does not allocate.
    char message[256];
    size_t used = 0;
    auto add = [&](const char* fmt, auto... values) {
        const int n = std::snprintf(message + used, sizeof(message) - used, fmt, values...);
        if (n > 0) used = std::min(sizeof(message) - 1, used + static_cast<size_t>(n));
    };
    message[0] = '\0';
    if (lowRates.loop) add("Loop=%dHz ", static_cast<int>(loop));
    if (lowRates.physics) add("Physics=%dHz ", static_cast<int>(physics));
    if (lowRates.telemetry) add("Telemetry=%dHz ", static_cast<int>(telemetry));
    if (lowRates.torque) add("Torque=%dHz (Target %dHz) ", static_cast<int>(torque), static_cast<int>(target));
    LogTo(m_log, false, "Low Sample Rate detected: %s", message);
    m_lastLowRateWarningNs = nowNs;
}
