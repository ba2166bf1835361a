#pragma once
// Protects hands and wheelbase from sudden torque: the permission test, the slew limiter of the
// final force, the timed safety window after a spike/stutter/unmute/control change, and the
// full-lock watch. All times are game time, so throttles pause while the game is paused.
#include <cstdint>

struct VehicleScoring;

class SafetyMonitor {
public:
    // Copies of the settings (the engine keeps them in step with its live settings).
    float safety_window_duration = 0.0f;
    float safety_gain_reduction = 0.3f;
    float safety_smoothing_tau = 0.2f;
    float spike_detection_threshold = 500.0f;
    float immediate_spike_threshold = 1500.0f;
    float safety_slew_full_scale_time_s = 1.0f;
    bool stutter_safety_enabled = false;
    float stutter_threshold = 1.5f;

    int8_t previous_control = -2;
    double window_remaining = 0.0;
    double last_output = 0.0;      // shared by the limiter and the gain reduction's smoothing
    bool smoothing_primed = false;
    int32_t spike_counter = 0;
    double full_lock_timer = 0.0;
    double last_full_lock_msg_time = -999.0;
    double last_trigger_msg_time = -999.0;
    char last_reason[64] = {};
    double last_massive_spike_msg_time = -999.0;
    double last_sustained_slew_msg_time = -999.0;
    bool previous_allowed = true;
    double current_time = 0.0;
    // Source of "now" (the engine's copy of mElapsedTime); without it the monitor keeps its own
    // time, advanced by dt in Process.
    const double* clock = nullptr;

    static bool IsFfbAllowed(const VehicleScoring& scoring);

    // Opens or restarts the safety window. A negative time means "ask the clock".
    void Trigger(const char* reason, double time = -1.0);
    // Slew limiter used by the force loop on the final force; keeps its last output.
    double Process(double force, double dt, bool restricted);
    double Limit(double x, double previous, double dt, bool restricted, double time);
    // Inside a window: reduced and smoothed force; counts the window down.
    double ApplyGainReduction(double force, double dt);
    // Only logs: sustained heavy force at full lock.
    void CheckFullLock(double steering, double force, double dt);

    bool InWindow() const { return window_remaining > 0.0; }

private:
    void UpdateTime(double time);
    double Now() const;
};
