/*
 * Limits how far a force command may move in one step and feeds the same rate into a spike watch
 * that can open the shared safety window. Step carries the command from call to call; Limit takes
 * its start from the caller but still changes the spike counter, message times and window.
 */
#include "ffb/SlewLimiter.h"

#include "logging/LogSink.h"

#include <cmath>

double SlewLimiter::Step(double x, double dt, bool restricted, double t) {
    m_last = Limit(x, m_last, dt, restricted, t);
    return m_last;
}

double SlewLimiter::Limit(double x, double previous, double dt, bool restricted, double t) {
    if (!std::isfinite(x) || !std::isfinite(previous)) return 0.0;

    double maxRate = restricted ? 100.0 : 1000.0;
    // An open window replaces either rate: 0.5 s gives 2 units/s. A window opened further down
    // slows the next call, not this one.
    if (m_window.IsOpen() && m_settings.safety_slew_full_scale_time_s > 0.01f)
        maxRate = 1.0 / static_cast<double>(m_settings.safety_slew_full_scale_time_s);

    double delta = x - previous;
    const double rate = std::fabs(delta) / (dt + 1e-9);

    if (rate > m_settings.immediate_spike_threshold) {
        if (t > m_lastMassiveSpikeMsgTime + 5.0) {
            LogTo(m_log, true, "[Safety] Massive Spike! Rate: %.0f u/s (Limit: %.0f). Triggering Safety.", rate,
                  static_cast<double>(m_settings.immediate_spike_threshold));
            m_lastMassiveSpikeMsgTime = t;
        }
        m_spikeCounter = 0;
        m_window.Open("Massive Spike", t);
    } else if (rate > m_settings.spike_detection_threshold) {
        ++m_spikeCounter;
        if (m_spikeCounter >= 5) {
            if (t > m_lastSustainedSlewMsgTime + 5.0) {
                LogTo(m_log, true, "[Safety] Sustained High Slew (%.0f u/s). Triggering Safety.", rate);
                m_lastSustainedSlewMsgTime = t;
            }
            m_spikeCounter = 0;
            m_window.Open("High Spike", t);
        }
    } else {
        // A calm sample takes back one count instead of clearing them, so 4 high, 1 calm and 2
        // high samples still reach 5.
        m_spikeCounter = m_spikeCounter > 0 ? m_spikeCounter - 1 : 0;
    }

    const double step = maxRate * dt;
    if (std::fabs(delta) > step) delta = delta > 0.0 ? step : -step;
    return previous + delta;
}
