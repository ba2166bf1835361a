#pragma once
// The 1 kHz force-loop thread: physics on 2 of every 5 ticks, resampling to the device, rates,
// and the driving-state rules that start and stop the telemetry log.
#include "core/RateCounter.h"
#include "core/Upsampler.h"

#include <cstdint>

class GameConnector;

class ForceLoop {
public:
    // While disconnected the loop tries to connect this often; after 2 s without new data while
    // connected it says so (and the driver counts as out of the car until data comes back).
    static constexpr int64_t kReconnectIntervalNs = 2000LL * 1000000LL;
    static constexpr int kDataStoppedMs = 2000;

    explicit ForceLoop(GameConnector& game) : m_game(game) {}

    // Thread body; returns when g_running is found cleared after a tick.
    void Run();

    // One loop tick without sleeping (the timing harness and Run share it).
    void Tick(int64_t nowNs);
    void StartCounters(int64_t nowNs);

private:
    void PhysicsTick(int64_t nowNs);
    bool ConnectionTick(int64_t nowNs);
    bool DataStoppedTick();
    void NeutralPath();
    void SessionAndLogControl(bool driving, long sessionType);
    void StartTelemetryLog();
    void RateHealthCheck(bool inRealtime, int64_t nowNs);

    GameConnector& m_game;
    RateCounter m_loopCounter;
    RateCounter m_physicsCounter;
    RateCounter m_hardwareCounter;
    ChannelMonitor<double> m_elapsedMonitor{-1.0};
    ChannelMonitor<double> m_shaftTorqueMonitor{-9999.0};
    ChannelMonitor<float> m_gameTorqueMonitor{-9999.0f};
    PhysicsScheduler m_scheduler;
    Upsampler m_upsampler;
    double m_lastPhysicsOutput = 0.0;

    // Kept across the thread's life (the loop starts once per process).
    bool m_wasDriving = false;
    bool m_wasConnected = false;
    bool m_dataStopped = false;
    int64_t m_lastConnectAttemptNs = INT64_MIN;
    long m_lastSessionType = -1;
    double m_lastElapsedTime = -1.0;
    int64_t m_lastLowRateWarningNs = -1;  // set on the first physics tick
    // A log file that could not be opened is not retried on every physics tick (each try is disk
    // I/O and a log line on this thread): again at the next session, or when logging is re-armed.
    bool m_logStartFailed = false;
};

// The process-wide force loop (its state lives for the whole process).
ForceLoop& TheForceLoop();
