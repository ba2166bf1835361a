#pragma once
// The final slew limiter in the wheel's sign domain: limits each physics output against the last
// command, watches the rate for spikes and opens the safety window on one.
#include "ffb/SafetyWindow.h"
#include "settings/Settings.h"

#include <cstdint>

class SlewLimiter {
public:
    SlewLimiter(const FfbSettings& settings, SafetyWindow& window) : m_settings(settings), m_window(window) {}

    // One step from the last command towards `x` at game time `t`; keeps the result.
    double Step(double x, double dt, bool restricted, double t);
    // One step from `previous` towards `x`; spike watch included, the last command untouched.
    double Limit(double x, double previous, double dt, bool restricted, double t);

    // The window's smoothing produced the wheel's next command itself: limit from there.
    void HandOver(double command) { m_last = command; }
    double Last() const { return m_last; }

    const FfbSettings& m_settings;
    SafetyWindow& m_window;
    double m_last = 0.0;              // the wheel's last command
    std::int32_t m_spikeCounter = 0;  // consecutive high-slew samples (decays)
    double m_lastMassiveSpikeMsgTime = -999.0;
    double m_lastSustainedSlewMsgTime = -999.0;
    ILogSink* m_log = nullptr;  // none: not reported
};
