#include "gui/SettingsRows.h"

#include <array>
#include <cstring>

namespace {

constexpr PanelRow Sec(const char* l) { PanelRow r; r.kind = RowKind::Section; r.label = l; return r; }
constexpr PanelRow Sub(const char* l) { PanelRow r; r.kind = RowKind::SubSection; r.label = l; return r; }
constexpr PanelRow Closed(const char* l) { PanelRow r; r.kind = RowKind::ClosedNode; r.label = l; return r; }
constexpr PanelRow Hdr(const char* l) { PanelRow r; r.kind = RowKind::Header; r.label = l; return r; }
constexpr PanelRow End() { PanelRow r; r.kind = RowKind::End; return r; }
constexpr PanelRow Spacing() { PanelRow r; r.kind = RowKind::Spacing; return r; }
constexpr PanelRow Sep() { PanelRow r; r.kind = RowKind::Separator; return r; }
constexpr PanelRow Cap(const char* t, float red, float green, float blue) {
    PanelRow r;
    r.kind = RowKind::Caption;
    r.label = t;
    r.colour[0] = red;
    r.colour[1] = green;
    r.colour[2] = blue;
    r.colour[3] = 1.0f;
    return r;
}
constexpr PanelRow Plain(const char* t) { PanelRow r; r.kind = RowKind::PlainCaption; r.label = t; return r; }
constexpr PanelRow Custom(const char* l, CustomRow c) { PanelRow r; r.label = l; r.custom = c; return r; }

constexpr PanelRow Slider(const char* l, const char* key, float mn, float mx, const char* fmt) {
    PanelRow r;
    r.kind = RowKind::Slider;
    r.label = l;
    r.key = key;
    r.min = mn;
    r.max = mx;
    r.format = fmt;
    return r;
}
constexpr PanelRow Pct(const char* l, const char* key, float mn, float mx) {
    PanelRow r = Slider(l, key, mn, mx, nullptr);
    r.value_format = ValueFormat::Percent;
    return r;
}
constexpr PanelRow PctNm(const char* l, const char* key, float mn, float mx, float nm) {
    PanelRow r = Slider(l, key, mn, mx, nullptr);
    r.value_format = ValueFormat::PercentTorque;
    r.torque_nm = nm;
    return r;
}
constexpr PanelRow Check(const char* l, const char* key, RowAction a = RowAction::Save) {
    PanelRow r;
    r.kind = RowKind::Check;
    r.label = l;
    r.key = key;
    r.action = a;
    return r;
}
template <std::size_t N>
constexpr PanelRow Combo(const char* l, const char* key, const char* const (&items)[N]) {
    PanelRow r;
    r.kind = RowKind::Combo;
    r.label = l;
    r.key = key;
    r.items = items;
    r.item_count = static_cast<int>(N);
    return r;
}
constexpr PanelRow With(PanelRow r, Readout ro) { r.readout = ro; return r; }
constexpr PanelRow When(PanelRow r, bool (*f)(const FfbSettings&)) { r.visible = f; return r; }

constexpr bool SoftLockOn(const FfbSettings& s) { return s.soft_lock_enabled; }
constexpr bool InGameTorque(const FfbSettings& s) { return s.torque_source == 1; }
constexpr bool ShaftTorque(const FfbSettings& s) { return s.torque_source != 1; }
constexpr bool FlatspotOn(const FfbSettings& s) { return s.flatspot_suppression; }
constexpr bool StaticNotchOn(const FfbSettings& s) { return s.static_notch_enabled; }
constexpr bool StutterOn(const FfbSettings& s) { return s.stutter_safety_enabled; }
constexpr bool SlopeOn(const FfbSettings& s) { return s.slope_detection_enabled; }
constexpr bool SlopeBoostNote(const FfbSettings& s) {
    return s.slope_detection_enabled && s.oversteer_boost > 0.01f;
}
constexpr bool LockupOn(const FfbSettings& s) { return s.lockup_enabled; }
constexpr bool AbsOn(const FfbSettings& s) { return s.abs_pulse_enabled; }
constexpr bool SlideOn(const FfbSettings& s) { return s.slide_enabled; }
constexpr bool RoadOn(const FfbSettings& s) { return s.road_enabled; }
constexpr bool SpinOn(const FfbSettings& s) { return s.spin_enabled; }

constexpr const char* kTorqueSources[] = {"Shaft Torque (100Hz Legacy)", "In-Game FFB (400Hz LMU 1.2+)"};
constexpr const char* kTransforms[] = {"Linear (Raw)", "Cubic (Smooth)", "Quadratic (Broad)",
                                       "Hermite (Locked Center)"};
constexpr const char* kBottoming[] = {"Method A: Scraping", "Method B: Susp. Spike"};

constexpr PanelRow kRows[] = {
    Sec("General FFB"),
    Custom("Steering: %.1f\xC2\xB0 (%.0f)", CustomRow::SteeringText),
    Check("Steerlock from REST API", "rest_api_fallback_enabled"),
    Spacing(),
    Check("Use In-Game FFB (400Hz Native)", "torque_source", RowAction::TorqueSourceCheck),
    Check("Invert FFB Signal", "invert_force"),
    Check("Enable Dynamic Normalization (Session Peak)", "dynamic_normalization_enabled",
          RowAction::ResetNormWhenOff),
    Pct("Master Gain", "gain", 0, 2),
    Slider("Wheelbase Max Torque", "wheelbase_max_nm", 1, 50, "%.1f Nm"),
    Slider("Target Rim Torque", "target_rim_nm", 1, 50, "%.1f Nm"),
    Slider("Min Force", "min_force", 0, 0.2f, "%.3f"),
      Sub("Soft Lock"),
      Check("Enable Soft Lock", "soft_lock_enabled"),
      When(Slider("  Stiffness", "soft_lock_stiffness", 0, 100, "%.1f"), SoftLockOn),
      When(Slider("  Damping", "soft_lock_damping", 0, 5, "%.2f"), SoftLockOn),
      Sep(),
      End(),
    End(),

    Sec("Front Axle (Understeer)"),
    When(Pct("In-Game FFB Gain", "ingame_ffb_gain", 0, 2), InGameTorque),
    When(Pct("Steering Shaft Gain", "steering_shaft_gain", 0, 2), ShaftTorque),
    With(Slider("Steering Shaft Smoothing", "steering_shaft_smoothing", 0, 0.1f, "%.3f s"), Readout::Latency),
    Pct("Understeer Effect", "understeer", 0, 2),
    Slider("Response Curve (Gamma)", "understeer_gamma", 0.1f, 4, "%.1f"),
    Combo("Torque Source", "torque_source", kTorqueSources),
    Check("Pure Passthrough", "torque_passthrough"),
      Sub("Signal Filtering"),
      Check("  Flatspot Suppression", "flatspot_suppression"),
      When(Slider("    Filter Width (Q)", "notch_q", 0.5f, 10, "Q: %.2f"), FlatspotOn),
      When(Slider("    Suppression Strength", "flatspot_strength", 0, 1, "%.2f"), FlatspotOn),
      When(Custom("    Est. / Theory Freq", CustomRow::FlatspotFrequencies), FlatspotOn),
      Check("  Static Noise Filter", "static_notch_enabled"),
      When(Slider("    Target Frequency", "static_notch_freq", 10, 100, "%.1f Hz"), StaticNotchOn),
      When(Slider("    Filter Width", "static_notch_width", 0.1f, 10, "%.1f Hz"), StaticNotchOn),
      End(),
    End(),

    Sec("FFB Safety Features"),
    Slider("Safety Duration", "safety_window_duration", 0, 10, "%.1f s"),
    Pct("Gain Reduction", "safety_gain_reduction", 0, 1),
    Slider("Safety Smoothing", "safety_smoothing_tau", 0.001f, 1, "%.3f s"),
    Slider("Slew Restriction", "safety_slew_full_scale_time_s", 0.1f, 5, "%.2f s"),
    Sep(),
    Cap("Stuttering (Lost Frames)", 1, 0.8f, 0),
    Check("Safety on Stuttering", "stutter_safety_enabled"),
    When(Slider("Stutter Threshold", "stutter_threshold", 1.1f, 5, "%.2fx"), StutterOn),
    Sep(),
    Cap("Spike Detection", 1, 0.4f, 0.4f),
    Slider("Spike Threshold", "spike_detection_threshold", 10, 2000, "%.0f u/s"),
    Slider("Immediate Spike", "immediate_spike_threshold", 100, 5000, "%.0f u/s"),
    End(),

    Sec("Load Forces"),
    PctNm("Lateral Load", "lateral_load_effect", 0, 10, 1),
    Combo("  Lateral Transform", "lat_load_transform", kTransforms),
    Spacing(),
    Pct("Longitudinal G-Force", "long_load_effect", 0, 10),
    Slider("  G-Force Smoothing", "long_load_smoothing", 0, 0.5f, "%.3f s"),
    Combo("  G-Force Transform", "long_load_transform", kTransforms),
    End(),

    Sec("Rear Axle (Oversteer)"),
    Pct("Lateral G Boost (Slide)", "oversteer_boost", 0, 4),
    PctNm("Lateral G", "sop", 0, 2, 1),
    PctNm("SoP Self-Aligning Torque", "rear_align_effect", 0, 2, 3),
    Pct("  Kerb Strike Rejection", "kerb_strike_rejection", 0, 1),
    PctNm("Yaw Kick", "sop_yaw_gain", 0, 1, 5),
    Slider("  Activation Threshold", "yaw_kick_threshold", 0, 10, "%.2f rad/s\xC2\xB2"),
    With(Slider("  Kick Response", "yaw_accel_smoothing", 0, 0.05f, "%.3f s"), Readout::KickLatency),
      Sub("Unloaded Yaw Kick (Braking)"),
      PctNm("  Gain", "unloaded_yaw_gain", 0, 1, 5),
      Slider("  Threshold", "unloaded_yaw_threshold", 0, 2, "%.2f rad/s\xC2\xB2"),
      Slider("  Unload Sens.", "unloaded_yaw_sens", 0.1f, 5, "%.1fx"),
      Slider("  Gamma", "unloaded_yaw_gamma", 0.1f, 2, "%.1f"),
      Slider("  Punch (Jerk)", "unloaded_yaw_punch", 0, 0.2f, "%.2fx"),
      End(),
      Sub("Power Yaw Kick (Acceleration)"),
      PctNm("  Gain", "power_yaw_gain", 0, 1, 5),
      Slider("  Threshold", "power_yaw_threshold", 0, 2, "%.2f rad/s\xC2\xB2"),
      Pct("  TC Slip Target", "power_slip_threshold", 0.01f, 0.5f),
      Slider("  Gamma", "power_yaw_gamma", 0.1f, 2, "%.1f"),
      Slider("  Punch (Jerk)", "power_yaw_punch", 0, 0.2f, "%.2fx"),
      End(),
    PctNm("Gyro Damping", "gyro_gain", 0, 1, 1),
    With(Slider("  Gyro Smooth", "gyro_smoothing_factor", 0, 0.05f, "%.3f s"), Readout::GyroLatency),
    Cap("Advanced SoP", 0, 0.6f, 0.85f),
    With(Slider("SoP Smoothing", "sop_smoothing_factor", 0, 1, "%.2f"), Readout::LatencyX100),
    Slider("Grip Smoothing", "grip_smoothing_steady", 0, 0.1f, "%.3f s"),
    Slider("  SoP Scale", "sop_scale", 0, 20, "%.2f"),
    End(),

    Sec("Grip & Slip Angle Estimation"),
    With(Slider("Slip Angle Smoothing", "slip_angle_smoothing", 0, 0.1f, "%.3f s"), Readout::Latency),
    With(Slider("Chassis Inertia (Load)", "chassis_inertia_smoothing", 0, 0.1f, "%.3f s"), Readout::Simulation),
    Slider("Optimal Slip Angle", "optimal_slip_angle", 0.04f, 0.2f, "%.3f rad"),
    Slider("Optimal Slip Ratio", "optimal_slip_ratio", 0.04f, 0.2f, "%.3f"),
    Sep(),
    Cap("Slope Detection (Experimental)", 1, 0.8f, 0),
    Check("Enable Slope Detection", "slope_detection_enabled", RowAction::SlopeReset),
    When(Custom("Note: Lateral G Boost (Slide) is auto-disabled when Slope Detection is ON.",
                CustomRow::SlopeBoostNote), SlopeBoostNote),
    When(Custom("  Filter Window", CustomRow::FilterWindow), SlopeOn),
    When(Slider("  Sensitivity", "slope_sensitivity", 0.1f, 5, "%.1fx"), SlopeOn),
      When(Closed("Advanced Slope Settings"), SlopeOn),
      Slider("  Slope Threshold", "slope_min_threshold", -1, 0, "%.2f"),
      Slider("  Output Smoothing", "slope_smoothing_tau", 0.005f, 0.1f, "%.3f s"),
      Sep(),
      Plain("Stability Fixes (v0.7.3)"),
      Slider("  Alpha Threshold", "slope_alpha_threshold", 0.001f, 0.1f, "%.3f"),
      Slider("  Decay Rate", "slope_decay_rate", 0.5f, 20, "%.1f"),
      Check("  Confidence Gate", "slope_confidence_enabled"),
      End(),
    When(Custom("  Live Slope: %.3f | Grip: %.0f%%", CustomRow::LiveSlope), SlopeOn),
    End(),

    Sec("Braking & Lockup"),
    Check("Lockup Vibration", "lockup_enabled"),
    When(PctNm("  Lockup Strength", "lockup_gain", 0, 3, 4), LockupOn),
    When(Slider("  Brake Load Cap", "brake_load_cap", 1, 10, "%.2fx"), LockupOn),
    When(Slider("  Vibration Pitch", "lockup_freq_scale", 0.5f, 2, "%.2fx"), LockupOn),
    When(Sep(), LockupOn),
    When(Plain("Response Curve"), LockupOn),
    When(Slider("  Gamma", "lockup_gamma", 0.1f, 3, "%.1f"), LockupOn),
    When(Slider("  Start Slip %", "lockup_start_pct", 1, 10, "%.1f%%"), LockupOn),
    When(Slider("  Full Slip %", "lockup_full_pct", 5, 25, "%.1f%%"), LockupOn),
    When(Sep(), LockupOn),
    When(Plain("Prediction (Advanced)"), LockupOn),
    When(Slider("  Sensitivity", "lockup_prediction_sens", 10, 100, "%.0f"), LockupOn),
    When(Slider("  Bump Rejection", "lockup_bump_reject", 0.1f, 5, "%.1f m/s"), LockupOn),
    When(Slider("  Rear Boost", "lockup_rear_boost", 1, 10, "%.2fx"), LockupOn),
    Sep(),
    Plain("ABS & Hardware"),
    Check("ABS Pulse", "abs_pulse_enabled"),
    When(Slider("  Pulse Gain", "abs_gain", 0, 10, "%.2f"), AbsOn),
    When(Slider("  Pulse Frequency", "abs_freq", 10, 50, "%.1f Hz"), AbsOn),
    End(),

    Sec("Vibration Effects"),
    Check("Enable Dynamic Load Normalization", "auto_load_normalization_enabled",
          RowAction::ResetNormWhenOff),
    Slider("Texture Load Cap", "texture_load_cap", 1, 3, "%.2fx"),
    Pct("Vibration Strength", "vibration_gain", 0, 2),
    Check("Slide Rumble", "slide_enabled"),
    When(PctNm("  Slide Gain", "slide_gain", 0, 2, 1.5f), SlideOn),
    When(Slider("  Slide Pitch", "slide_freq", 0.5f, 5, "%.2fx"), SlideOn),
    Check("Road Details", "road_enabled"),
    When(PctNm("  Road Gain", "road_gain", 0, 2, 2.5f), RoadOn),
    Check("Spin Vibration", "spin_enabled"),
    When(PctNm("  Spin Strength", "spin_gain", 0, 2, 2.5f), SpinOn),
    When(Slider("  Spin Pitch", "spin_freq_scale", 0.5f, 2, "%.2fx"), SpinOn),
    PctNm("Scrub Drag", "scrub_drag_gain", 0, 1, 5),
    Combo("Bottoming Logic", "bottoming_method", kBottoming),
    End(),

    Hdr("Advanced Settings"),
      Closed("Stationary Vibration Gate"),
      Custom("Mute Below", CustomRow::MuteBelow),
      Custom("Full Above", CustomRow::FullAbove),
      End(),
      Closed("Telemetry Logger"),
      Custom("Enable Logging Logic", CustomRow::EnableLogging),
      Custom("Log Path", CustomRow::LogPath),
      Custom("Filename: %s", CustomRow::LogFileName),
      End(),
    End(),
};

}  // namespace

std::span<const PanelRow> SettingsPanelRows() { return kRows; }

const SettingDef* FindSettingDef(const char* key) {
    if (!key) return nullptr;
    for (const SettingDef& d : kSettingDefs) {
        if (d.key == key) return &d;
    }
    return nullptr;
}

float SliderStep(float min, float max) {
    const float range = max - min;
    if (range > 50.0f) return 0.5f;
    if (range < 1.0f) return 0.001f;
    return 0.01f;
}
