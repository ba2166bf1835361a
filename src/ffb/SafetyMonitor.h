#pragma once
// Safety monitor: FFB permission, the final slew limiter, the timed safety window after spikes,
// stutters, control changes and unmutes, and the full-lock watch.
//
// Used by the force loop (IsFfbAllowed, Trigger("Lost Frames"), Process) and by the force
// computation (Trigger, ApplyGainReduction, CheckFullLock). Everything runs under
// g_engine_mutex. Times are game time (the engine's telemetry copy's mElapsedTime), so message
// throttles pause with the game.
#include <cstdint>

#include "ffb/Settings.h"

struct VehicleScoring;
struct VehicleTelemetry;

class SafetyMonitor {
public:
    // The window's settings (safety_window_duration, safety_gain_reduction, safety_smoothing_tau,
    // spike_detection_threshold, immediate_spike_threshold, safety_slew_full_scale_time_s,
    // stutter_safety_enabled, stutter_threshold) are read from the engine's live settings, so an
    // edit in the settings panel acts on the next sample.
    explicit SafetyMonitor(const FfbSettings& settings) : m_settings(settings) {}
    SafetyMonitor(const SafetyMonitor&) = delete;
    SafetyMonitor& operator=(const SafetyMonitor&) = delete;

    // True when the car is the local player's, driven by the player, not in its garage stall and
    // not disqualified.
    static bool IsFfbAllowed(const VehicleScoring& scoring);

    // Opens or re-opens the safety window. A negative time means "now" comes from the clock.
    void Trigger(const char* reason, double time = -1.0);

    // The force loop's slew limiter: limits against the last output and keeps it.
    double Process(double force, double dt, bool restricted);
    // One limiter step from `previous` towards `x`; watches the rate for spikes.
    double Limit(double x, double previous, double dt, bool restricted, double time);

    // Inside a window: reduces and smooths the force and counts the window down.
    double ApplyGainReduction(double force, double dt);
    // Logs sustained heavy force at full lock; changes nothing.
    void CheckFullLock(double steering, double force, double dt);

    // Source of "now": the engine's telemetry copy (its mElapsedTime). Without a clock the
    // monitor advances its own time by dt in Process.
    void SetClock(const VehicleTelemetry* clock) { m_clock = clock; }

    const FfbSettings& m_settings;

    std::int8_t m_prevControl = -2;  // force computation's control messages; -2 = none seen yet
    double m_windowRemaining = 0.0;  // s; 0 = no window
    double m_lastOutput = 0.0;       // limiter's last output; also the gain reduction's smoothing state
    bool m_smoothingPrimed = false;
    std::int32_t m_spikeCounter = 0;
    double m_fullLockTimer = 0.0;
    double m_lastFullLockMsgTime = -999.0;
    double m_lastTriggerMsgTime = -999.0;
    char m_lastReason[64] = {};
    double m_lastMassiveSpikeMsgTime = -999.0;
    double m_lastSustainedSlewMsgTime = -999.0;
    bool m_prevAllowed = true;  // force computation's mute messages
    double m_currentTime = 0.0;
    const VehicleTelemetry* m_clock = nullptr;

    bool InWindow() const { return m_windowRemaining > 0.0; }

private:
    void UpdateTime(double time);
    double Now() const;
};
