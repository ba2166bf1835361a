/*
 * Decides when a safety window opens, routes the force through it and through the slew limiter,
 * and keeps both on one time base. Unmutes, control changes and outside triggers open the window.
 * While it is open, ApplyGainReduction works from the limiter's last command, and HandOver must
 * follow with the final output so the limiter continues from what was really sent. Process then
 * limits the command and drops any hand-over still pending.
 */
#include "ffb/SafetyMonitor.h"

#include "game/SharedMemoryLayout.h"
#include "logging/LogSink.h"

#include <cmath>

bool SafetyMonitor::IsFfbAllowed(const VehicleScoring& scoring) { return IsAllowedToDrive(scoring); }

void SafetyMonitor::UpdateTime(double time) {
    // A negative time asks for the clock; without one the last known time stays.
    if (time >= 0.0) {
        m_currentTime = time;
    } else if (m_clock) {
        m_currentTime = m_clock->mElapsedTime;
    }
}

double SafetyMonitor::Now() const { return m_clock ? m_clock->mElapsedTime : m_currentTime; }

void SafetyMonitor::Trigger(const char* reason, double time) {
    UpdateTime(time);
    m_limiter.m_spikeCounter = 0;
    m_window.Open(reason, m_currentTime);
}

void SafetyMonitor::ObserveMuteAndControl(bool allowed, std::int8_t control, double now) {
    // The previous state starts as allowed, so a first call that is already allowed opens no
    // window.
    if (!m_prevAllowed && allowed) {
        LogTo(m_log, true, "[Safety] FFB Unmuted");
        Trigger("FFB Unmuted", now);
    } else if (m_prevAllowed && !allowed) {
        LogTo(m_log, true, "[Safety] FFB Muted (Reason: %s)", now > 0.0 ? "Game/State Mute" : "Initialization");
    }
    m_prevAllowed = allowed;

    // The first value seen is only stored.
    if (control != m_prevControl) {
        if (m_prevControl != -2) {
            LogTo(m_log, true, "[Safety] mControl Transition: %d -> %d", static_cast<int>(m_prevControl),
                  static_cast<int>(control));
            Trigger("Control Transition", now);
        }
        m_prevControl = control;
    }
}

double SafetyMonitor::Process(double force, double dt, bool restricted) {
    double now;
    if (m_clock) {
        now = m_clock->mElapsedTime;
    } else {
        // Without a clock the monitor keeps its own time; advance it before the limiter reads it,
        // otherwise its message throttles would never move on.
        m_currentTime += dt;
        now = m_currentTime;
    }
    UpdateTime(now);
    // A hand-over left from an earlier computation must not overwrite the command this step
    // produces.
    m_handOverPending = false;
    return m_limiter.Step(force, dt, restricted, m_currentTime);
}

double SafetyMonitor::Limit(double x, double previous, double dt, bool restricted, double time) {
    UpdateTime(time);
    return m_limiter.Limit(x, previous, dt, restricted, m_currentTime);
}

double SafetyMonitor::ApplyGainReduction(double x, double dt, double toEngine) {
    if (!m_window.IsOpen()) return x;
    // A non-finite input is not marked for hand-over, so the limiter keeps its last command.
    m_handOverPending = std::isfinite(x);
    return m_window.Reduce(x, dt, m_limiter.Last() * toEngine);
}

void SafetyMonitor::HandOver(double wheelCommand) {
    if (!m_handOverPending) return;
    // Cleared first, so one reduction allows one hand-over.
    m_handOverPending = false;
    m_limiter.HandOver(wheelCommand);
}

void SafetyMonitor::CheckFullLock(double steering, double force, double dt) {
    if (std::fabs(steering) > 0.95 && std::fabs(force) > 0.8) {
        m_fullLockTimer += dt;
        if (m_fullLockTimer > 1.0) {
            // After one second at heavy load the timer restarts whether or not a line is logged;
            // lines stay more than 5 s of game time apart.
            const double now = Now();
            if (now > m_lastFullLockMsgTime + 5.0) {
                LogTo(m_log, true, "[Safety] Full Tock Detected: Force %.2f at %.1f%% lock", force, steering * 100.0);
                m_lastFullLockMsgTime = now;
            }
            m_fullLockTimer = 0.0;
        }
    } else {
        // Runs down instead of resetting, so a brief dip below the limits does not discard the
        // time gathered.
        m_fullLockTimer = m_fullLockTimer - dt > 0.0 ? m_fullLockTimer - dt : 0.0;
    }
}
