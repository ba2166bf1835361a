#include "ffb/SafetyMonitor.h"

#include "game/SharedMemoryLayout.h"
#include "logging/Logger.h"

#include <cmath>
#include <cstring>

bool SafetyMonitor::IsFfbAllowed(const VehicleScoring& scoring) { return IsAllowedToDrive(scoring); }

void SafetyMonitor::UpdateTime(double time) {
    if (time >= 0.0) {
        current_time = time;
    } else if (clock) {
        current_time = *clock;
    }
}

double SafetyMonitor::Now() const { return clock ? *clock : current_time; }

void SafetyMonitor::Trigger(const char* reason, double time) {
    UpdateTime(time);
    const double t = current_time;
    if (!reason) reason = "";

    if (window_remaining <= 0.0 || std::strncmp(reason, last_reason, sizeof(last_reason) - 1) != 0) {
        Logger::Instance().Log("[Safety] Triggered Safety Window (%.1fs). Reason: %s",
                               static_cast<double>(safety_window_duration), reason);
        last_trigger_msg_time = t;
        std::strncpy(last_reason, reason, sizeof(last_reason) - 1);
        last_reason[sizeof(last_reason) - 1] = '\0';
    } else if (t > last_trigger_msg_time + 1.0) {
        Logger::Instance().Log("[Safety] Triggered Safety Window (%.1fs). Reason: %s (Subsequent)",
                               static_cast<double>(safety_window_duration), reason);
        last_trigger_msg_time = t;
    }

    spike_counter = 0;
    window_remaining = safety_window_duration > 0.001f ? static_cast<double>(safety_window_duration) : 0.0;
    smoothing_primed = false;
}

double SafetyMonitor::Process(double force, double dt, bool restricted) {
    double now;
    if (clock) {
        now = *clock;
    } else {
        // Without a clock the monitor keeps its own time; advance it before the limiter reads it,
        // otherwise its message throttles would never move on.
        current_time += dt;
        now = current_time;
    }
    const double out = Limit(force, last_output, dt, restricted, now);
    last_output = out;
    return out;
}

double SafetyMonitor::Limit(double x, double previous, double dt, bool restricted, double time) {
    UpdateTime(time);
    const double t = current_time;

    if (!std::isfinite(x) || !std::isfinite(previous)) {
        last_output = 0.0;
        return 0.0;
    }

    double maxRate = restricted ? 100.0 : 1000.0;
    if (window_remaining > 0.0 && safety_slew_full_scale_time_s > 0.01f)
        maxRate = 1.0 / static_cast<double>(safety_slew_full_scale_time_s);

    double delta = x - previous;
    const double rate = std::fabs(delta) / (dt + 1e-9);

    if (rate > immediate_spike_threshold) {
        if (t > last_massive_spike_msg_time + 5.0) {
            Logger::Instance().Log("[Safety] Massive Spike! Rate: %.0f u/s (Limit: %.0f). Triggering Safety.", rate,
                                   static_cast<double>(immediate_spike_threshold));
            last_massive_spike_msg_time = t;
        }
        Trigger("Massive Spike", t);
    } else if (rate > spike_detection_threshold) {
        ++spike_counter;
        if (spike_counter >= 5) {
            if (t > last_sustained_slew_msg_time + 5.0) {
                Logger::Instance().Log("[Safety] Sustained High Slew (%.0f u/s). Triggering Safety.", rate);
                last_sustained_slew_msg_time = t;
            }
            Trigger("High Spike", t);
        }
    } else {
        spike_counter = spike_counter > 0 ? spike_counter - 1 : 0;
    }

    const double step = maxRate * dt;
    if (std::fabs(delta) > step) delta = delta > 0.0 ? step : -step;
    return previous + delta;
}

double SafetyMonitor::ApplyGainReduction(double x, double dt) {
    if (window_remaining <= 0.0) return x;
    // A broken force is zeroed by the caller; keep it out of the smoothing state.
    if (!std::isfinite(x)) return x;

    x *= static_cast<double>(safety_gain_reduction);
    if (smoothing_primed && std::isfinite(last_output)) {
        x = last_output + dt / (static_cast<double>(safety_smoothing_tau) + dt) * (x - last_output);
    } else {
        smoothing_primed = true;
    }
    last_output = x;
    window_remaining -= dt;
    if (window_remaining <= 0.0) {
        window_remaining = 0.0;
        Logger::Instance().Log("[Safety] Exited Safety Mode");
    }
    return x;
}

void SafetyMonitor::CheckFullLock(double steering, double force, double dt) {
    if (std::fabs(steering) > 0.95 && std::fabs(force) > 0.8) {
        full_lock_timer += dt;
        if (full_lock_timer > 1.0) {
            const double now = Now();
            if (now > last_full_lock_msg_time + 5.0) {
                Logger::Instance().Log("[Safety] Full Tock Detected: Force %.2f at %.1f%% lock", force, steering * 100.0);
                last_full_lock_msg_time = now;
            }
            full_lock_timer = 0.0;
        }
    } else {
        full_lock_timer = full_lock_timer - dt > 0.0 ? full_lock_timer - dt : 0.0;
    }
}
