#include "ffb/SafetyWindow.h"

#include "logging/LogSink.h"

#include <cmath>
#include <cstring>

void SafetyWindow::Open(const char* reason, double t) {
    if (!reason) reason = "";
    const bool sameReason = std::strncmp(reason, m_lastReason, sizeof(m_lastReason) - 1) == 0;
    // With no window to stay open a trigger never counts as repeated, and a spike held over many
    // samples would log at the loop's rate: the same reason repeats at most once a second.
    const bool noWindow = m_settings.safety_window_duration <= 0.001f;
    const bool repeatWithoutWindow = noWindow && sameReason && t <= m_lastTriggerMsgTime + 1.0;
    if ((m_remaining <= 0.0 && !repeatWithoutWindow) || !sameReason) {
        LogTo(m_log, true, "[Safety] Triggered Safety Window (%.1fs). Reason: %s",
              static_cast<double>(m_settings.safety_window_duration), reason);
        m_lastTriggerMsgTime = t;
        std::strncpy(m_lastReason, reason, sizeof(m_lastReason) - 1);
        m_lastReason[sizeof(m_lastReason) - 1] = '\0';
    } else if (t > m_lastTriggerMsgTime + 1.0) {
        LogTo(m_log, true, "[Safety] Triggered Safety Window (%.1fs). Reason: %s (Subsequent)",
              static_cast<double>(m_settings.safety_window_duration), reason);
        m_lastTriggerMsgTime = t;
    }
    m_remaining = noWindow ? 0.0 : static_cast<double>(m_settings.safety_window_duration);
}

double SafetyWindow::Reduce(double x, double dt, double previous) {
    if (m_remaining <= 0.0) return x;
    // A broken force is zeroed by the caller; keep it out of the smoothing.
    if (!std::isfinite(x)) return x;

    x *= static_cast<double>(m_settings.safety_gain_reduction);
    // From the first sample on: a window that stepped to the reduced level would itself be a jolt.
    if (std::isfinite(previous)) {
        const double smoothed = previous +
                                dt / (static_cast<double>(m_settings.safety_smoothing_tau) + dt) * (x - previous);
        if (std::isfinite(smoothed)) x = smoothed;
    }
    m_remaining -= dt;
    if (m_remaining <= 0.0) {
        m_remaining = 0.0;
        LogTo(m_log, true, "[Safety] Exited Safety Mode");
    }
    return x;
}
