#pragma once
// Safety monitor: FFB permission, the safety window, the final slew limiter and the full-lock
// watch, on the one game-time clock.
//
// Used by the force loop (IsFfbAllowed, Trigger("Lost Frames"), Process) and by the force
// computation (Trigger, ApplyGainReduction, HandOver, CheckFullLock). Times are game time (the
// engine's telemetry copy's mElapsedTime), so message throttles pause with the game.
//
// Sign domains: the limiter and its last command live in the wheel's domain (after the engine's
// final inversion and clamp). The window's reduction runs inside the force computation before the
// inversion, so the last command is converted across it on the way in (ApplyGainReduction's
// `toEngine`) and the engine hands its final clamped output back (HandOver).
#include <cstdint>

#include "ffb/SafetyWindow.h"
#include "ffb/SlewLimiter.h"
#include "settings/Settings.h"

struct VehicleScoring;
struct VehicleTelemetry;

class SafetyMonitor {
public:
    // The window's settings are read from the engine's live settings, so an edit acts on the
    // next sample.
    explicit SafetyMonitor(const FfbSettings& settings)
        : m_settings(settings), m_window(settings), m_limiter(settings, m_window) {}
    SafetyMonitor(const SafetyMonitor&) = delete;
    SafetyMonitor& operator=(const SafetyMonitor&) = delete;

    // True when the car is the local player's, driven by the player, not in its garage stall and
    // not disqualified.
    static bool IsFfbAllowed(const VehicleScoring& scoring);

    // Opens or re-opens the safety window. A negative time means "now" comes from the clock.
    void Trigger(const char* reason, double time = -1.0);

    // The force loop's slew limiter: limits against the wheel's last command and keeps it.
    double Process(double force, double dt, bool restricted);
    // One limiter step from `previous` towards `x`; watches the rate for spikes.
    double Limit(double x, double previous, double dt, bool restricted, double time);

    // Inside a window: reduces and smooths the force (engine domain) from the wheel's last
    // command times `toEngine` (-1 when the engine inverts its output, else 1), and counts the
    // window down. The engine then hands its final output over with HandOver.
    double ApplyGainReduction(double force, double dt, double toEngine = 1.0);
    // The engine's final, clamped output of a call whose force the window reduced: the limiter
    // continues from it. Does nothing after a call outside a window.
    void HandOver(double wheelCommand);

    // The force computation's permission and the car's control at game time `now`: an unmute or
    // a change of control opens the window; each change is logged.
    void ObserveMuteAndControl(bool allowed, std::int8_t control, double now);

    // Logs sustained heavy force at full lock; changes nothing.
    void CheckFullLock(double steering, double force, double dt);

    // Source of "now": the engine's telemetry copy (its mElapsedTime). Without a clock the
    // monitor advances its own time by dt in Process.
    void SetClock(const VehicleTelemetry* clock) { m_clock = clock; }
    // Where the window's, the limiter's and the full-lock lines go; none: not reported.
    void SetLog(ILogSink* log) {
        m_log = log;
        m_window.m_log = log;
        m_limiter.m_log = log;
    }

    bool InWindow() const { return m_window.IsOpen(); }
    double LastOutput() const { return m_limiter.Last(); }

    const FfbSettings& m_settings;
    SafetyWindow m_window;
    SlewLimiter m_limiter;

    bool m_handOverPending = false;  // the window reduced this call's force
    double m_fullLockTimer = 0.0;
    double m_lastFullLockMsgTime = -999.0;
    double m_currentTime = 0.0;
    const VehicleTelemetry* m_clock = nullptr;
    ILogSink* m_log = nullptr;

private:
    std::int8_t m_prevControl = -2;  // -2: none seen yet
    bool m_prevAllowed = true;
    void UpdateTime(double time);
    double Now() const;
};
