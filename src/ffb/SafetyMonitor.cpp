#include "ffb/SafetyMonitor.h"

#include "game/SharedMemoryLayout.h"
#include "logging/Logger.h"

#include <cmath>
#include <cstring>

bool SafetyMonitor::IsFfbAllowed(const VehicleScoring& scoring) { return IsAllowedToDrive(scoring); }

void SafetyMonitor::UpdateTime(double time) {
    if (time >= 0.0) {
        m_currentTime = time;
    } else if (m_clock) {
        m_currentTime = m_clock->mElapsedTime;
    }
}

double SafetyMonitor::Now() const { return m_clock ? m_clock->mElapsedTime : m_currentTime; }

void SafetyMonitor::Trigger(const char* reason, double time) {
    UpdateTime(time);
    const double t = m_currentTime;
    if (!reason) reason = "";

    const bool sameReason = std::strncmp(reason, m_lastReason, sizeof(m_lastReason) - 1) == 0;
    // With no window to stay open a trigger never counts as repeated, and a spike held over many
    // samples would log at the loop's rate: the same reason repeats at most once a second.
    const bool noWindow = m_settings.safety_window_duration <= 0.001f;
    const bool repeatWithoutWindow = noWindow && sameReason && t <= m_lastTriggerMsgTime + 1.0;
    if ((m_windowRemaining <= 0.0 && !repeatWithoutWindow) || !sameReason) {
        Logger::Instance().Log("[Safety] Triggered Safety Window (%.1fs). Reason: %s",
                               static_cast<double>(m_settings.safety_window_duration), reason);
        m_lastTriggerMsgTime = t;
        std::strncpy(m_lastReason, reason, sizeof(m_lastReason) - 1);
        m_lastReason[sizeof(m_lastReason) - 1] = '\0';
    } else if (t > m_lastTriggerMsgTime + 1.0) {
        Logger::Instance().Log("[Safety] Triggered Safety Window (%.1fs). Reason: %s (Subsequent)",
                               static_cast<double>(m_settings.safety_window_duration), reason);
        m_lastTriggerMsgTime = t;
    }

    m_spikeCounter = 0;
    m_windowRemaining = m_settings.safety_window_duration > 0.001f ? static_cast<double>(m_settings.safety_window_duration) : 0.0;
    m_smoothingPrimed = false;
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
    const double out = Limit(force, m_lastOutput, dt, restricted, now);
    m_lastOutput = out;
    return out;
}

double SafetyMonitor::Limit(double x, double previous, double dt, bool restricted, double time) {
    UpdateTime(time);
    const double t = m_currentTime;

    if (!std::isfinite(x) || !std::isfinite(previous)) {
        m_lastOutput = 0.0;
        return 0.0;
    }

    double maxRate = restricted ? 100.0 : 1000.0;
    if (m_windowRemaining > 0.0 && m_settings.safety_slew_full_scale_time_s > 0.01f)
        maxRate = 1.0 / static_cast<double>(m_settings.safety_slew_full_scale_time_s);

    double delta = x - previous;
    const double rate = std::fabs(delta) / (dt + 1e-9);

    if (rate > m_settings.immediate_spike_threshold) {
        if (t > m_lastMassiveSpikeMsgTime + 5.0) {
            Logger::Instance().Log("[Safety] Massive Spike! Rate: %.0f u/s (Limit: %.0f). Triggering Safety.", rate,
                                   static_cast<double>(m_settings.immediate_spike_threshold));
            m_lastMassiveSpikeMsgTime = t;
        }
        Trigger("Massive Spike", t);
    } else if (rate > m_settings.spike_detection_threshold) {
        ++m_spikeCounter;
        if (m_spikeCounter >= 5) {
            if (t > m_lastSustainedSlewMsgTime + 5.0) {
                Logger::Instance().Log("[Safety] Sustained High Slew (%.0f u/s). Triggering Safety.", rate);
                m_lastSustainedSlewMsgTime = t;
            }
            Trigger("High Spike", t);
        }
    } else {
        m_spikeCounter = m_spikeCounter > 0 ? m_spikeCounter - 1 : 0;
    }

    const double step = maxRate * dt;
    if (std::fabs(delta) > step) delta = delta > 0.0 ? step : -step;
    return previous + delta;
}

double SafetyMonitor::ApplyGainReduction(double x, double dt) {
    if (m_windowRemaining <= 0.0) return x;
    // A broken force is zeroed by the caller; keep it out of the smoothing state.
    if (!std::isfinite(x)) return x;

    x *= static_cast<double>(m_settings.safety_gain_reduction);
    if (m_smoothingPrimed && std::isfinite(m_lastOutput)) {
        const double smoothed =
            m_lastOutput + dt / (static_cast<double>(m_settings.safety_smoothing_tau) + dt) * (x - m_lastOutput);
        if (std::isfinite(smoothed)) x = smoothed;
    } else {
        m_smoothingPrimed = true;
    }
    m_lastOutput = x;
    m_windowRemaining -= dt;
    if (m_windowRemaining <= 0.0) {
        m_windowRemaining = 0.0;
        Logger::Instance().Log("[Safety] Exited Safety Mode");
    }
    return x;
}

void SafetyMonitor::CheckFullLock(double steering, double force, double dt) {
    if (std::fabs(steering) > 0.95 && std::fabs(force) > 0.8) {
        m_fullLockTimer += dt;
        if (m_fullLockTimer > 1.0) {
            const double now = Now();
            if (now > m_lastFullLockMsgTime + 5.0) {
                Logger::Instance().Log("[Safety] Full Tock Detected: Force %.2f at %.1f%% lock", force, steering * 100.0);
                m_lastFullLockMsgTime = now;
            }
            m_fullLockTimer = 0.0;
        }
    } else {
        m_fullLockTimer = m_fullLockTimer - dt > 0.0 ? m_fullLockTimer - dt : 0.0;
    }
}
