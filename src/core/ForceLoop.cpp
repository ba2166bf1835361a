#include "core/ForceLoop.h"

#include "config/Config.h"
#include "core/AppObjects.h"
#include "core/Clock.h"
#include "core/FilePlaces.h"
#include "core/Globals.h"
#include "core/Version.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"
#include "io/DirectInputFFB.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"

#include <cstdio>
#include <string>

namespace {

constexpr double kPhysicsDt = 0.0025;
constexpr int64_t kTickNs = 1000000;            // 1 ms
constexpr int64_t kLowRateIntervalNs = 60LL * 1000000000LL;
constexpr int kPausedPhase = 9;

alignas(kSharedCopyAlignment) SharedDataBlock g_shared_copy;  // the one local copy of the game's shared memory

}  // namespace

ForceLoop& TheForceLoop() {
    static ForceLoop loop(GameConnector::Instance());
    return loop;
}

void ForceLoop::StartCounters(int64_t nowNs) {
    m_loopCounter.Start(nowNs);
    m_physicsCounter.Start(nowNs);
    m_hardwareCounter.Start(nowNs);
    m_elapsedMonitor.Start(nowNs);
    m_shaftTorqueMonitor.Start(nowNs);
    m_gameTorqueMonitor.Start(nowNs);
}

void ForceLoop::Run() {
    Logger::Instance().LogFile("[FFB] Loop Started.");
    int64_t deadline = rclock::SteadyNowNs();
    StartCounters(deadline);
    while (true) {
        // The deadline accumulates: a late tick is not re-based, the loop catches up after a stall.
        deadline += kTickNs;
        Tick(rclock::SteadyNowNs());
        rclock::SleepUntilNs(deadline);
        if (!g_running.load()) break;
    }
    Logger::Instance().LogFile("[FFB] Loop Stopped.");
}

void ForceLoop::Tick(int64_t nowNs) {
    m_loopCounter.Tick(nowNs);
    bool physics = m_scheduler.IsPhysicsTick();
    if (physics) PhysicsTick(nowNs);
    double force = m_upsampler.Step(m_lastPhysicsOutput, physics);
    {
        std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
        FFBEngine& engine = TheEngine();
        engine.loop_rate_hz = m_loopCounter.RateHz();
        engine.physics_rate_hz = m_physicsCounter.RateHz();
        engine.telemetry_rate_hz = m_elapsedMonitor.RateHz();
        engine.hardware_rate_hz = m_hardwareCounter.RateHz();
        engine.shaft_torque_rate_hz = m_shaftTorqueMonitor.RateHz();
        engine.game_torque_rate_hz = m_gameTorqueMonitor.RateHz();
    }
    if (DirectInputFFB::Instance().UpdateForce(force)) m_hardwareCounter.Tick(nowNs);
}

void ForceLoop::PhysicsTick(int64_t nowNs) {
    m_physicsCounter.Tick(nowNs);
    if (m_lastLowRateWarningNs < 0) m_lastLowRateWarningNs = nowNs;
    bool inRealtime = false;
    GameConnector& game = m_game;
    FFBEngine& engine = TheEngine();

    if (ConnectionTick(nowNs)) {
        game.CopyTelemetry(g_shared_copy);
        CheckVehicleChange(engine.m_vehicleMetadata, g_shared_copy);
        inRealtime = game.InRealtime();
        long sessionType = game.SessionType();
        bool stale = game.IsStale(100);
        // Frozen data is no driving: a game killed without removing its objects ends the session.
        const bool dataStopped = DataStoppedTick();
        bool driving = inRealtime && game.PlayerControl() == 0 && game.GamePhase() != kPausedPhase && !dataStopped;

        SessionAndLogControl(driving, sessionType);
        m_wasDriving = driving;
        m_lastSessionType = sessionType;

        if (!stale && g_shared_copy.mPlayerHasVehicle) {
            uint8_t index = g_shared_copy.mPlayerVehicleIndex;
            if (index < kMaxVehicles) {
                const VehicleTelemetry& tel = g_shared_copy.mVehicleTelemetry[index];
                const VehicleScoring& scoring = g_shared_copy.mVehicleScoring[index];
                m_elapsedMonitor.Observe(tel.mElapsedTime, nowNs);
                m_shaftTorqueMonitor.Observe(tel.mSteeringShaftTorque, nowNs);
                m_gameTorqueMonitor.Observe(g_shared_copy.mGeneric.mGameFfbTorque, nowNs);

                // The window writes the stutter settings under the mutex too.
                std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
                if (engine.stutter_safety_enabled && m_lastElapsedTime > 0.0 &&
                    tel.mElapsedTime - m_lastElapsedTime > engine.stutter_threshold * tel.mDeltaTime) {
                    engine.m_safety.Trigger("Lost Frames", -1.0);
                }
                m_lastElapsedTime = tel.mElapsedTime;
                bool allowed = engine.m_safety.IsFfbAllowed(scoring) && driving;
                // The game's texts may fill their whole field without a NUL.
                const GameText vehicleClass(scoring.mVehicleClass);
                const GameText vehicleName(scoring.mVehicleName);
                double force = engine.CalculateForce(&tel, vehicleClass.c_str(), vehicleName.c_str(),
                                                     g_shared_copy.mGeneric.mGameFfbTorque, allowed, kPhysicsDt, scoring.mControl);
                if (scoring.mControl != 0) force = 0.0;
                bool restricted = !allowed || scoring.mFinishStatus != 0;
                m_lastPhysicsOutput = engine.m_safety.Process(force, kPhysicsDt, restricted);
            } else {
                NeutralPath();
            }
        } else {
            NeutralPath();
        }
    } else {
        NeutralPath();
    }
    RateHealthCheck(inRealtime, nowNs);
}

// The connection policy lives here, the same with and without a window: retry every 2 s while
// disconnected; when the game goes, end the driving session as leaving the car does.
bool ForceLoop::ConnectionTick(int64_t nowNs) {
    bool connected = m_game.IsConnected();
    if (!connected && m_wasConnected) {
        m_wasConnected = false;
        m_dataStopped = false;
        SessionAndLogControl(false, m_lastSessionType);
        m_wasDriving = false;
    }
    if (!connected && (m_lastConnectAttemptNs == INT64_MIN || nowNs - m_lastConnectAttemptNs >= kReconnectIntervalNs)) {
        m_lastConnectAttemptNs = nowNs;
        connected = m_game.Connect();
    }
    if (connected) m_wasConnected = true;
    return connected;
}

bool ForceLoop::DataStoppedTick() {
    const bool stopped = m_game.IsStale(kDataStoppedMs);
    if (stopped != m_dataStopped) {
        m_dataStopped = stopped;
        if (stopped) {
            Logger::Instance().Log("[GameConnector] The game's data stopped: nothing new for %d s.", kDataStoppedMs / 1000);
        } else {
            Logger::Instance().Log("[GameConnector] The game's data resumed.");
        }
    }
    return stopped;
}

void ForceLoop::NeutralPath() {
    std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
    m_lastPhysicsOutput = TheEngine().m_safety.Process(0.0, kPhysicsDt, true);
}

void ForceLoop::SessionAndLogControl(bool driving, long sessionType) {
    Logger& log = Logger::Instance();
    TelemetryLogger& telemetry = TelemetryLogger::Instance();
    bool armed = false;
    {
        // The window writes the flag under the mutex.
        std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
        armed = Config::auto_start_logging;
    }
    if (!armed) m_logStartFailed = false;
    bool entered = false;
    bool messaged = false;
    if (driving && !m_wasDriving) {
        entered = true;
    } else if (driving && m_wasDriving && m_lastSessionType != -1 && m_lastSessionType != sessionType) {
        log.LogFile("[Game] Session Type Changed (%ld -> %ld). Restarting log.", m_lastSessionType, sessionType);
        telemetry.Stop();
        entered = true;
    }
    if (entered) {
        log.LogFile("[Game] User entered driving session (Control: Player).");
        messaged = true;
    } else if (armed && !telemetry.IsLogging() && driving && !m_logStartFailed) {
        log.LogFile("[Game] Logging manually enabled while driving.");
        messaged = true;
    }
    if (messaged && armed && !telemetry.IsLogging() && g_shared_copy.mPlayerVehicleIndex < kMaxVehicles) {
        StartTelemetryLog();
        m_logStartFailed = !telemetry.IsLogging();
        if (m_logStartFailed) {
            log.Log("[Game] Could not open the telemetry log %s. Logging stays off until the next session.",
                    telemetry.FileName().c_str());
        }
    }
    if (!driving && m_wasDriving) {
        log.LogFile("[Game] User exited driving session.");
        m_logStartFailed = false;
        if (telemetry.IsLogging()) telemetry.Stop();
    }
}

void ForceLoop::StartTelemetryLog() {
    std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
    const FFBEngine& engine = TheEngine();
    const FfbSettings& s = engine;
    const VehicleScoring& scoring = g_shared_copy.mVehicleScoring[g_shared_copy.mPlayerVehicleIndex];
    SessionInfo info;
    info.driver = "Auto";
    const GameText vehicleClass(scoring.mVehicleClass);
    const GameText vehicleName(scoring.mVehicleName);
    info.vehicle = vehicleName.c_str();
    info.carClass = ClassDisplayName(ClassFromNames(vehicleClass.c_str(), vehicleName.c_str()));
    info.carBrand = BrandFromNames(vehicleClass.c_str(), vehicleName.c_str());
    info.track = GameText(g_shared_copy.mScoring.mTrackName).c_str();
    info.appVersion = kAppVersion;
    info.settings = s;
    TelemetryLogger::Instance().Start(info, TheFilePlaces().LogDirectory(Config::log_path));
}

void ForceLoop::RateHealthCheck(bool inRealtime, int64_t nowNs) {
    double loop, physics, telemetry, torque, target;
    {
        std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
        const FFBEngine& engine = TheEngine();
        loop = m_loopCounter.RateHz();
        physics = m_physicsCounter.RateHz();
        telemetry = m_elapsedMonitor.RateHz();
        bool gameTorque = engine.torque_source == 1;
        torque = gameTorque ? m_gameTorqueMonitor.RateHz() : m_shaftTorqueMonitor.RateHz();
        target = gameTorque ? 400.0 : 100.0;
    }
    // A channel standing still (rate 1 Hz or less) is not reported.
    auto low = [](double rate, double limit) { return rate > 1.0 && rate < limit; };
    bool anyLow = low(loop, 950.0) || low(physics, 380.0) || low(telemetry, 90.0) || low(torque, 0.9 * target);
    if (!inRealtime || !anyLow || nowNs - m_lastLowRateWarningNs < kLowRateIntervalNs) return;

    std::string message;
    char part[96];
    if (low(loop, 950.0)) {
        std::snprintf(part, sizeof(part), "Loop=%dHz ", static_cast<int>(loop));
        message += part;
    }
    if (low(physics, 380.0)) {
        std::snprintf(part, sizeof(part), "Physics=%dHz ", static_cast<int>(physics));
        message += part;
    }
    if (low(telemetry, 90.0)) {
        std::snprintf(part, sizeof(part), "Telemetry=%dHz ", static_cast<int>(telemetry));
        message += part;
    }
    if (low(torque, 0.9 * target)) {
        std::snprintf(part, sizeof(part), "Torque=%dHz (Target %dHz) ", static_cast<int>(torque),
                      static_cast<int>(target));
        message += part;
    }
    Logger::Instance().LogFile("Low Sample Rate detected: %s", message.c_str());
    m_lastLowRateWarningNs = nowNs;
}
