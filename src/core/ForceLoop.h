#pragma once
// The 1 kHz force loop: physics on 2 of every 5 ticks (in the low-latency mode on the tick a
// game frame lands, 400 Hz on average), resampling to the wheel, rates, the connection policy
// and the driving-state rules that start and stop the telemetry log.
//
// One path: game (telemetry source) -> engine -> ease-in -> limiter -> upsampler -> wheel. The loop is handed
// every part it uses; main.cpp wires the real ones, tests wire fakes.
//
// The rule of the loop thread:
// - It never waits on another thread: no join, no condition variable, no lock another thread
//   holds for more than a short copy (the wheel's device lock it only tries).
// - It never touches a file or the network: its debug-log lines go into the Logger's queue, the
//   telemetry log's start and stop are requests the logger's writer thread carries out, and its
//   frames go into the logger's ring.
// - It never allocates on a tick: what it hands over it copies into fixed records.
// - Other threads never call into the loop or the objects it drives: the window's commands are
//   requests the loop takes at the start of a physics tick (the settings and the log switch
//   through mailboxes, the engine's resets and the marker as atomic flags).
#include "base/CarChange.h"
#include "base/LogRequest.h"
#include "base/WheelTestRequest.h"
#include "core/ForceEaseIn.h"
#include "core/LoopState.h"
#include "core/LowDelayUpsampler.h"
#include "core/PublishedSettings.h"
#include "core/RateCounter.h"
#include "core/Upsampler.h"
#include "core/WheelTestPush.h"

#include <atomic>
#include <cstdint>
#include <memory>

class FFBEngine;
class ILogSink;
struct LiveLoopRates;
class ILoopClock;
class ITelemetrySource;
class IWheelOutput;
class TelemetryLogger;
struct LogStartRecord;
struct SharedDataBlock;
struct VehicleScoring;
struct VehicleTelemetry;

struct ForceLoopParts {
    ITelemetrySource& game;
    IWheelOutput& wheel;
    ILoopClock& clock;
    FFBEngine& engine;
    ILogSink& log;
    TelemetryLogger& telemetryLog;
    // The window's settings; the newest is taken at the start of each physics tick.
    SettingsChannel& settings;
    // The window's telemetry-log switch, carried out at the start of the next physics tick.
    LogRequestChannel& logRequests;
    // Where a change of car or class is announced (the main thread applies its bound preset);
    // null: nobody listens.
    CarChangeChannel* carChanges = nullptr;
    // The wheel test's requests and answers; null: no test can be asked for.
    WheelTestLink* wheelTest = nullptr;
    // Where the loop publishes its rates for the window (and the engine's snapshot); null: not
    // published.
    LiveLoopRates* rates = nullptr;
};

class ForceLoop {
public:
    // While disconnected the loop tries to connect this often; after 2 s without new data while
    // connected it says so (and the driver counts as out of the car until data comes back).
    static constexpr int64_t kReconnectIntervalNs = 2000LL * 1000000LL;
    static constexpr int kDataStoppedMs = 2000;

    explicit ForceLoop(const ForceLoopParts& parts);
    ~ForceLoop();
    ForceLoop(const ForceLoop&) = delete;
    ForceLoop& operator=(const ForceLoop&) = delete;

    // Ticks against an absolute 1 ms deadline until `running` is found cleared after a tick.
    void Run(const std::atomic<bool>& running);

    // One loop tick without sleeping (Run, the timing benchmarks and the tests share it).
    void Tick(int64_t nowNs);
    void StartCounters(int64_t nowNs);

    LoopState State() const { return m_state; }

private:
    void PhysicsTick(int64_t nowNs, bool copied);
    bool CopyAndSeeNewFrame();
    double Resample(bool physics);
    void TakeSettings();
    void PublishRates();
    void TakeLogRequest();
    bool ConnectionTick(int64_t nowNs);
    bool DataStoppedTick();
    // The state machine's one door: every change of state, and the session rules it implies.
    void Enter(LoopState next, long sessionType);
    void ComputeForce(const VehicleTelemetry& tel, const VehicleScoring& scoring, int64_t nowNs);
    void NeutralPath();
    void SessionAndLogControl(bool driving, long sessionType);
    void StartTelemetryLog();
    void StopTelemetryLog();
    void SayLoggingStaysOff();
    void RateHealthCheck(bool inRealtime, int64_t nowNs);
    void AnnounceCarChange();
    // The wheel test (ForceLoopWheelTest.cpp): true while its push drives the wheel this tick.
    bool WheelTestTick(int64_t nowNs);

    ForceLoopParts m_parts;
    ITelemetrySource& m_game;
    FFBEngine& m_engine;
    ILogSink& m_log;
    struct AlignedBlock;
    std::unique_ptr<AlignedBlock> m_copy;  // the one local copy of the game's shared memory
    SharedDataBlock& m_block;

    RateCounter m_loopCounter;
    RateCounter m_physicsCounter;
    RateCounter m_hardwareCounter;
    ChannelMonitor<double> m_elapsedMonitor{-1.0};
    ChannelMonitor<double> m_shaftTorqueMonitor{-9999.0};
    ChannelMonitor<float> m_gameTorqueMonitor{-9999.0f};
    PhysicsScheduler m_scheduler;
    Upsampler m_upsampler;
    // The low-latency mode (setting low_latency): physics on the tick a game frame lands, and a
    // resampler of shorter delay. The mode is read where settings are taken.
    bool m_lowLatency = false;
    FrameScheduler m_frameScheduler;
    LowDelayUpsampler m_lowDelay;
    double m_lastForce = 0.0;  // the last force handed to the wheel
    // What tells a new game frame apart: the 400 Hz game torque and the 100 Hz telemetry time.
    float m_frameGameTorque = 0.0f;
    double m_frameElapsed = -1.0;
    bool m_framePending = false;  // seen, not computed yet (the schedule holds it back a tick)
    double m_lastPhysicsOutput = 0.0;
    // The car's data was away (no game, stale, no player car) since the last computation: the
    // next one starts the engine's filters afresh, and the next one that may drive eases in.
    bool m_dataAway = true;
    bool m_easeInPending = true;
    ForceEaseIn m_easeIn;

    bool m_autoStartLogging = false;             // the window's switch as last requested
    const char* m_logPath = "";                  // in the settings record the loop holds
    bool m_logRunning = false;                   // a log this loop started and has not stopped
    std::unique_ptr<LogStartRecord> m_logStart;  // filled in place when a log starts

    LoopState m_state = LoopState::Disconnected;
    bool m_dataStopped = false;
    int64_t m_lastConnectAttemptNs = INT64_MIN;
    long m_lastSessionType = -1;
    int64_t m_lastLowRateWarningNs = -1;  // set on the first physics tick
    // A log file that could not be opened, or whose writing failed, is not retried on every
    // physics tick (each try is disk I/O and a log line on this thread): again at the next
    // session, or when the window switches logging again.
    bool m_logStartFailed = false;
    uint32_t m_carChangeSequence = 0;

    WheelTestPush m_wheelTest;
    uint32_t m_wheelTestId = 0;    // the request the push running answers
    double m_wheelTestSign = 1.0;  // the inversion setting's, when the push started
};
