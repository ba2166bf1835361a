#include "config/LoadChecks.h"

#include <algorithm>

#include "config/VersionCompare.h"
#include "logging/Logger.h"

namespace {

void AtLeast(float& v, float lo) { v = std::max(v, lo); }
void Clamp(float& v, float lo, float hi) { v = std::clamp(v, lo, hi); }

// Out-of-range values that are worth telling the user about are clamped with a message that
// names the value as it was read.
void ClampWithMessage(float& v, float lo, float hi, const char* message) {
    if (v < lo || v > hi) {
        Logger::Instance().Log(message, static_cast<double>(v));
        Clamp(v, lo, hi);
    }
}

}  // namespace

void CheckLoadedSettings(FfbSettings& s, SectionReadState& state) {
    Logger& log = Logger::Instance();

    AtLeast(s.gain, 0.0f);
    AtLeast(s.wheelbase_max_nm, 1.0f);
    AtLeast(s.target_rim_nm, 1.0f);
    AtLeast(s.min_force, 0.0f);
    AtLeast(s.sop_scale, 0.01f);
    AtLeast(s.slip_angle_smoothing, 0.0001f);
    AtLeast(s.notch_q, 0.1f);
    AtLeast(s.static_notch_width, 0.1f);
    AtLeast(s.speed_gate_upper, 0.1f);

    s.torque_source = std::clamp(s.torque_source, 0, 1);
    Clamp(s.gyro_gain, 0.0f, 1.0f);
    Clamp(s.scrub_drag_gain, 0.0f, 1.0f);

    if (s.optimal_slip_angle < 0.01f) {
        log.Log("[Config] Invalid optimal_slip_angle (%.2f), resetting to default 0.10",
                static_cast<double>(s.optimal_slip_angle));
        s.optimal_slip_angle = 0.1f;
    }
    if (s.optimal_slip_ratio < 0.01f) {
        log.Log("[Config] Invalid optimal_slip_ratio (%.2f), resetting to default 0.12",
                static_cast<double>(s.optimal_slip_ratio));
        s.optimal_slip_ratio = 0.12f;
    }

    // The Savitzky-Golay window needs a centre sample.
    if (s.slope_sg_window < 5) {
        s.slope_sg_window = 5;
    } else if (s.slope_sg_window > 41) {
        s.slope_sg_window = 41;
    } else if (s.slope_sg_window % 2 == 0) {
        s.slope_sg_window += 1;
    }

    Clamp(s.slope_sensitivity, 0.1f, 10.0f);
    if (s.slope_smoothing_tau < 0.001f) s.slope_smoothing_tau = 0.04f;
    if (s.slope_alpha_threshold < 0.001f || s.slope_alpha_threshold > 0.1f) {
        log.Log("[Config] Invalid slope_alpha_threshold (%.3f), resetting to 0.02f",
                static_cast<double>(s.slope_alpha_threshold));
        s.slope_alpha_threshold = 0.02f;
    }
    if (s.slope_decay_rate < 0.1f || s.slope_decay_rate > 20.0f) {
        log.Log("[Config] Invalid slope_decay_rate (%.2f), resetting to 5.0f",
                static_cast<double>(s.slope_decay_rate));
        s.slope_decay_rate = 5.0f;
    }
    Clamp(s.slope_g_slew_limit, 1.0f, 1000.0f);
    Clamp(s.slope_torque_sensitivity, 0.01f, 10.0f);
    s.slope_confidence_max_rate =
        std::max(std::min(s.slope_confidence_max_rate, 1.0f), s.slope_alpha_threshold + 0.01f);

    // Files from before the explicit thresholds kept the default pair and expressed the range
    // through the sensitivity alone.
    if (s.slope_min_threshold == -0.3f && s.slope_max_threshold == -2.0f &&
        s.slope_sensitivity != 0.5f && s.slope_sensitivity > 0.01f) {
        s.slope_max_threshold = static_cast<float>(static_cast<double>(s.slope_min_threshold) -
                                                   8.0 / static_cast<double>(s.slope_sensitivity));
        log.Log("[Config] Migrated slope_sensitivity %.2f to max_threshold %.2f",
                static_cast<double>(s.slope_sensitivity), static_cast<double>(s.slope_max_threshold));
    }
    if (s.slope_max_threshold > s.slope_min_threshold) {
        std::swap(s.slope_min_threshold, s.slope_max_threshold);
        log.Log("[Config] Swapped slope thresholds (min should be > max)");
    }

    ClampWithMessage(s.lockup_gamma, 0.1f, 4.0f,
                     "[Config] Invalid lockup_gamma (%.2f), clamping to range [0.1, 4.0]");
    ClampWithMessage(s.lockup_prediction_sens, 10.0f, 100.0f,
                     "[Config] Invalid lockup_prediction_sens (%.2f), clamping to range [10.0, 100.0]");
    ClampWithMessage(s.lockup_bump_reject, 0.1f, 5.0f,
                     "[Config] Invalid lockup_bump_reject (%.2f), clamping to range [0.1, 5.0]");
    ClampWithMessage(s.abs_gain, 0.0f, 10.0f,
                     "[Config] Invalid abs_gain (%.2f), clamping to range [0.0, 10.0]");

    // The old "100 Nm" hack scaled every force by the reference torque; gain takes that over.
    if (state.legacy_torque && IsVersionLessEqual(state.version, "0.7.66")) {
        s.gain *= 15.0f / state.legacy_torque_ref;
        log.Log("[Config] Migrated legacy 100Nm hack for main config. Scaling gain.");
        state.save_requested = true;
    }

    Clamp(s.understeer, 0.0f, 2.0f);
    Clamp(s.steering_shaft_gain, 0.0f, 2.0f);
    Clamp(s.ingame_ffb_gain, 0.0f, 2.0f);
    Clamp(s.lockup_gain, 0.0f, 3.0f);
    Clamp(s.brake_load_cap, 1.0f, 10.0f);
    Clamp(s.lockup_rear_boost, 1.0f, 10.0f);
    Clamp(s.oversteer_boost, 0.0f, 4.0f);
    Clamp(s.sop_yaw_gain, 0.0f, 1.0f);
    Clamp(s.slide_gain, 0.0f, 2.0f);
    Clamp(s.road_gain, 0.0f, 2.0f);
    Clamp(s.spin_gain, 0.0f, 2.0f);
    Clamp(s.rear_align_effect, 0.0f, 2.0f);
    Clamp(s.kerb_strike_rejection, 0.0f, 1.0f);
    Clamp(s.sop, 0.0f, 2.0f);

    AtLeast(s.soft_lock_stiffness, 0.0f);
    AtLeast(s.soft_lock_damping, 0.0f);
    s.rest_api_port = std::max(s.rest_api_port, 1);

    AtLeast(s.safety_window_duration, 0.0f);
    Clamp(s.safety_gain_reduction, 0.0f, 1.0f);
    AtLeast(s.safety_smoothing_tau, 0.001f);
    AtLeast(s.spike_detection_threshold, 1.0f);
    AtLeast(s.immediate_spike_threshold, 1.0f);
    AtLeast(s.safety_slew_full_scale_time_s, 0.01f);
    AtLeast(s.stutter_threshold, 1.01f);

    // Everything else a file can hold goes through the same ranges as a preset being applied:
    // a value outside them (3.4e38, 1e9) would otherwise reach the force computation unchecked.
    FfbSettings limited = s;
    CopyLimited(limited, s, LimitMode::Apply);
    for (const SettingDef& def : kSettingDefs) {
        const double was = GetSetting(s, def);
        const double now = GetSetting(limited, def);
        if (was != now) {
            log.Log("[Config] %.*s=%g is out of its range, using %g", static_cast<int>(def.key.size()), def.key.data(),
                    was, now);
        }
    }
    s = limited;
}
