#pragma once
// The timed safety window: opened by a spike, a stutter, a control change or an unmute; while open
// the force is reduced and smoothed, continuing from the wheel's last command.
#include "settings/Settings.h"

class ILogSink;

class SafetyWindow {
public:
    explicit SafetyWindow(const FfbSettings& settings) : m_settings(settings) {}

    // Opens or re-opens the window at game time `t`, logging throttled by `t`.
    void Open(const char* reason, double t);
    bool IsOpen() const { return m_remaining > 0.0; }

    // Inside a window: reduces `x` and smooths it from `previous`, the wheel's last command in the
    // same sign domain as `x`, and counts the window down. Outside a window returns `x`.
    double Reduce(double x, double dt, double previous);

    const FfbSettings& m_settings;
    double m_remaining = 0.0;  // s; 0 = closed
    double m_lastTriggerMsgTime = -999.0;
    char m_lastReason[64] = {};
    ILogSink* m_log = nullptr;  // none: not reported
};
