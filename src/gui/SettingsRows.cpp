/*
 * Builds the settings panel's layout as a compile-time table in drawing order. Small constexpr
 * helpers each fill one PanelRow, With and When add a readout or a visibility condition to a
 * finished row, and kRows strings the results together, with End rows closing what the section
 * rows open. Set finds a setting by key and copies its texts and limits from its definition. A
 * static_assert then walks the table, so a misplaced, missing or repeated setting row stops the
 * build. At run time the code only hands out the table, looks up tooltips and picks slider steps.
 */
#include "gui/SettingsRows.h"

#include <string_view>

#include "gui/TooltipTexts.h"
#include "settings/SettingTable.h"

namespace {

// The row keeps only the pointer to its label, so the text must live as long as the table; the
// string literals used in kRows do. The same holds for the other helpers that take a text.
constexpr PanelRow Sec(const char* l) {
    PanelRow r;
    r.kind = RowKind::Section;
    r.label = l;
    return r;
}
constexpr PanelRow Sub(const char* l) {
    PanelRow r;
    r.kind = RowKind::SubSection;
    r.label = l;
    return r;
}
constexpr PanelRow Closed(const char* l) {
    PanelRow r;
    r.kind = RowKind::ClosedNode;
    r.label = l;
    return r;
}
constexpr PanelRow Hdr(const char* l) {
    PanelRow r;
    r.kind = RowKind::Header;
    r.label = l;
    return r;
}
// Carries no label: it closes whichever section was opened last, of any of the four opening kinds,
// so the order of rows alone decides the nesting.
constexpr PanelRow End() {
    PanelRow r;
    r.kind = RowKind::End;
    return r;
}
constexpr PanelRow Spacing() {
    PanelRow r;
    r.kind = RowKind::Spacing;
    return r;
}
constexpr PanelRow Sep() {
    PanelRow r;
    r.kind = RowKind::Separator;
    return r;
}
// Alpha is fixed at 1, so a caption's colour is given by its three channels, each from 0 to 1.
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
constexpr PanelRow Plain(const char* t) {
    PanelRow r;
    r.kind = RowKind::PlainCaption;
    r.label = t;
    return r;
}
// The kind stays at PanelRow's default, Custom, and the CustomRow value tells such rows apart.
// Without a setting bound, def_index stays -1 and the layout check passes over the row.
constexpr PanelRow Custom(const char* l, CustomRow c) {
    PanelRow r;
    r.label = l;
    r.custom = c;
    return r;
}

// A setting's row: label, widget, range, format and tooltip come from the setting's own row in
// the settings table.
constexpr PanelRow Set(std::string_view key, RowAction a = RowAction::Save) {
    // Needs a key that is in the settings table. As kRows is constexpr, an index past the table's
    // end is a compile error here, not a bad read at run time.
    const SettingDef& d = kSettingDefs[SettingIndex(key)];
    PanelRow r;
    // Any type other than Float or Bool becomes a combo box, which takes its choices from items
    // and item_count.
    r.kind = d.type == SettingType::Float  ? RowKind::Slider
             : d.type == SettingType::Bool ? RowKind::Check
                                           : RowKind::Combo;
    r.label = d.panel.label;
    // Only the pointer survives, not the view's length, so code reading it as a C string relies on
    // the key being null-terminated in the settings table.
    r.key = d.key.data();
    r.def = &d;
    r.def_index = static_cast<int>(SettingIndex(key));
    r.min = d.panel.min;
    r.max = d.panel.max;
    r.format = d.panel.format;
    r.value_format = d.panel.value_format;
    r.torque_nm = d.panel.torque_nm;
    r.items = d.panel.items;
    r.item_count = d.panel.item_count;
    r.tooltip = d.panel.tooltip;
    r.action = a;
    return r;
}
// A check box that is not a setting's own row: invert_force (an engine member) and the second
// view of torque_source. Their texts live here and in the tooltip texts.
constexpr PanelRow Check(const char* l, const char* key, RowAction a = RowAction::Save) {
    // Copies no tooltip from the definition, so RowTooltip falls back to the text table, by
    // section and label.
    PanelRow r;
    r.kind = RowKind::Check;
    r.label = l;
    r.key = key;
    // Unlike Set, this accepts a key outside the settings table: invert_force gives an index not
    // below kSettingCount, which leaves def null and def_index at -1. For torque_source both are
    // filled in.
    const std::size_t n = SettingIndex(key);
    r.def = n < kSettingCount ? &kSettingDefs[n] : nullptr;
    r.def_index = n < kSettingCount ? static_cast<int>(n) : -1;
    r.action = a;
    return r;
}
// Takes the row by value and returns the changed copy, so it can wrap Set or another wrapper
// inside the table's initializer.
constexpr PanelRow With(PanelRow r, Readout ro) {
    r.readout = ro;
    return r;
}
// The condition belongs to this one row. On a section's opening row it is not copied to the rows
// inside: "Advanced Slope Settings" carries SlopeOn, while the rows up to its End have a null
// condition.
constexpr PanelRow When(PanelRow r, bool (*f)(const FfbSettings&)) {
    r.visible = f;
    return r;
}

constexpr bool SoftLockOn(const FfbSettings& s) { return s.soft_lock_enabled; }
// InGameTorque and ShaftTorque are exact opposites, so for any torque_source one of the two gain
// rows at the top of the front axle section is shown and the other hidden.
constexpr bool InGameTorque(const FfbSettings& s) { return s.torque_source == 1; }
constexpr bool ShaftTorque(const FfbSettings& s) { return s.torque_source != 1; }
constexpr bool FlatspotOn(const FfbSettings& s) { return s.flatspot_suppression; }
constexpr bool StaticNotchOn(const FfbSettings& s) { return s.static_notch_enabled; }
constexpr bool StutterOn(const FfbSettings& s) { return s.stutter_safety_enabled; }
constexpr bool SlopeOn(const FfbSettings& s) { return s.slope_detection_enabled; }
// The note needs both parts: slope detection on and a boost above 0.01, so a boost of zero brings
// up no note about it being disabled.
constexpr bool SlopeBoostNote(const FfbSettings& s) { return s.slope_detection_enabled && s.oversteer_boost > 0.01f; }
constexpr bool LockupOn(const FfbSettings& s) { return s.lockup_enabled; }
constexpr bool AbsOn(const FfbSettings& s) { return s.abs_pulse_enabled; }
constexpr bool SlideOn(const FfbSettings& s) { return s.slide_enabled; }
constexpr bool RoadOn(const FfbSettings& s) { return s.road_enabled; }
constexpr bool SpinOn(const FfbSettings& s) { return s.spin_enabled; }

// Indented as the panel nests them.
// clang-format off
constexpr PanelRow kRows[] = {
    Sec("General FFB"),
    Custom("Steering: %.1f\xC2\xB0 (%.0f)", CustomRow::SteeringText),
    Set("rest_api_fallback_enabled"),
    Spacing(),
    Check("Use In-Game FFB (400Hz Native)", "torque_source", RowAction::TorqueSourceCheck),
    Set("low_latency"),
    Check("Invert FFB Signal", "invert_force"),
    Set("dynamic_normalization_enabled", RowAction::ResetNormWhenOff),
    Set("gain"),
    Set("wheelbase_max_nm"),
    Set("target_rim_nm"),
    Set("min_force"),
      Sub("Soft Lock"),
      Set("soft_lock_enabled"),
      When(Set("soft_lock_stiffness"), SoftLockOn),
      When(Set("soft_lock_damping"), SoftLockOn),
      Sep(),
      End(),
    End(),

    Sec("Front Axle (Understeer)"),
    When(Set("ingame_ffb_gain"), InGameTorque),
    When(Set("steering_shaft_gain"), ShaftTorque),
    With(Set("steering_shaft_smoothing"), Readout::Latency),
    Set("understeer"),
    Set("understeer_gamma"),
    Set("torque_source"),
    Set("torque_passthrough"),
      Sub("Signal Filtering"),
      Set("flatspot_suppression"),
      When(Set("notch_q"), FlatspotOn),
      When(Set("flatspot_strength"), FlatspotOn),
      When(Custom("    Est. / Theory Freq", CustomRow::FlatspotFrequencies), FlatspotOn),
      Set("static_notch_enabled"),
      When(Set("static_notch_freq"), StaticNotchOn),
      When(Set("static_notch_width"), StaticNotchOn),
      End(),
    End(),

    Sec("FFB Safety Features"),
    Set("safety_window_duration"),
    Set("safety_gain_reduction"),
    Set("safety_smoothing_tau"),
    Set("safety_slew_full_scale_time_s"),
    Sep(),
    Cap("Stuttering (Lost Frames)", 1, 0.8f, 0),
    Set("stutter_safety_enabled"),
    When(Set("stutter_threshold"), StutterOn),
    Sep(),
    Cap("Spike Detection", 1, 0.4f, 0.4f),
    Set("spike_detection_threshold"),
    Set("immediate_spike_threshold"),
    End(),

    Sec("Load Forces"),
    Set("lateral_load_effect"),
    Set("lat_load_transform"),
    Spacing(),
    Set("long_load_effect"),
    Set("long_load_smoothing"),
    Set("long_load_transform"),
    End(),

    Sec("Rear Axle (Oversteer)"),
    Set("oversteer_boost"),
    Set("sop"),
    Set("rear_align_effect"),
    Set("kerb_strike_rejection"),
    Set("sop_yaw_gain"),
    Set("yaw_kick_threshold"),
    With(Set("yaw_accel_smoothing"), Readout::KickLatency),
      Sub("Unloaded Yaw Kick (Braking)"),
      Set("unloaded_yaw_gain"),
      Set("unloaded_yaw_threshold"),
      Set("unloaded_yaw_sens"),
      Set("unloaded_yaw_gamma"),
      Set("unloaded_yaw_punch"),
      End(),
      Sub("Power Yaw Kick (Acceleration)"),
      Set("power_yaw_gain"),
      Set("power_yaw_threshold"),
      Set("power_slip_threshold"),
      Set("power_yaw_gamma"),
      Set("power_yaw_punch"),
      End(),
    Set("gyro_gain"),
    With(Set("gyro_smoothing_factor"), Readout::GyroLatency),
    Cap("Advanced SoP", 0, 0.6f, 0.85f),
    With(Set("sop_smoothing_factor"), Readout::LatencyX100),
    Set("grip_smoothing_steady"),
    Set("sop_scale"),
    End(),

    Sec("Grip & Slip Angle Estimation"),
    With(Set("slip_angle_smoothing"), Readout::Latency),
    With(Set("chassis_inertia_smoothing"), Readout::Simulation),
    Set("optimal_slip_angle"),
    Set("optimal_slip_ratio"),
    Sep(),
    Cap("Slope Detection (Experimental)", 1, 0.8f, 0),
    Set("slope_detection_enabled", RowAction::SlopeReset),
    When(Custom("Note: Lateral G Boost (Slide) is auto-disabled when Slope Detection is ON.",
                CustomRow::SlopeBoostNote), SlopeBoostNote),
    When(Custom("  Filter Window", CustomRow::FilterWindow), SlopeOn),
    When(Set("slope_sensitivity"), SlopeOn),
      When(Closed("Advanced Slope Settings"), SlopeOn),
      Set("slope_min_threshold"),
      Set("slope_smoothing_tau"),
      Sep(),
      Plain("Stability Fixes (v0.7.3)"),
      Set("slope_alpha_threshold"),
      Set("slope_decay_rate"),
      Set("slope_confidence_enabled"),
      End(),
    When(Custom("  Live Slope: %.3f | Grip: %.0f%%", CustomRow::LiveSlope), SlopeOn),
    End(),

    Sec("Braking & Lockup"),
    Set("lockup_enabled"),
    When(Set("lockup_gain"), LockupOn),
    When(Set("brake_load_cap"), LockupOn),
    When(Set("lockup_freq_scale"), LockupOn),
    When(Sep(), LockupOn),
    When(Plain("Response Curve"), LockupOn),
    When(Set("lockup_gamma"), LockupOn),
    When(Set("lockup_start_pct"), LockupOn),
    When(Set("lockup_full_pct"), LockupOn),
    When(Sep(), LockupOn),
    When(Plain("Prediction (Advanced)"), LockupOn),
    When(Set("lockup_prediction_sens"), LockupOn),
    When(Set("lockup_bump_reject"), LockupOn),
    When(Set("lockup_rear_boost"), LockupOn),
    Sep(),
    Plain("ABS & Hardware"),
    Set("abs_pulse_enabled"),
    When(Set("abs_gain"), AbsOn),
    When(Set("abs_freq"), AbsOn),
    End(),

    Sec("Vibration Effects"),
    Set("auto_load_normalization_enabled", RowAction::ResetNormWhenOff),
    Set("texture_load_cap"),
    Set("vibration_gain"),
    Set("slide_enabled"),
    When(Set("slide_gain"), SlideOn),
    When(Set("slide_freq"), SlideOn),
    Set("road_enabled"),
    When(Set("road_gain"), RoadOn),
    Set("spin_enabled"),
    When(Set("spin_gain"), SpinOn),
    When(Set("spin_freq_scale"), SpinOn),
    Set("scrub_drag_gain"),
    Set("bottoming_method"),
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
      Closed("Wheel Output"),
      Set("wheel_update_rate"),
      Set("wheel_write_gain"),
      Set("wheel_test_strength"),
      End(),
    End(),
};
// clang-format on

// Each setting with a panel row stands in the layout once, inside the section its row names.
constexpr bool LayoutPlacesEverySettingRowOnce() {
    // A stack of the labels of the sections open at this point; sections[depth - 1] is the
    // innermost one.
    const char* sections[8] = {};
    int depth = 0;
    std::size_t placed[kSettingCount] = {};
    for (const PanelRow& row : kRows) {
        if (IsSectionStart(row.kind)) {
            // Keeps the write below inside the array: eight nested sections fit, and a ninth fails
            // the check.
            if (depth == 8) return false;
            sections[depth++] = row.label;
            continue;
        }
        if (row.kind == RowKind::End) {
            // An End with nothing open would take depth below zero, so it fails the layout.
            if (depth == 0) return false;
            --depth;
            continue;
        }
        // By index: a sanitizer build cannot compare the address of a global with null at compile time.
        if (row.def_index < 0) continue;
        const SettingDef& def = kSettingDefs[static_cast<std::size_t>(row.def_index)];
        // Compares the texts, not the pointers. torque_source has two rows: the check box labelled
        // "Use In-Game FFB (400Hz Native)" is skipped here, and only the row made by Set is
        // counted.
        if (std::string_view(row.label) != def.panel.label) continue;  // not the setting's own row
        // Only the innermost section counts. soft_lock_enabled has to name "Soft Lock" as its
        // section, not the surrounding "General FFB".
        if (depth == 0 || std::string_view(sections[depth - 1]) != def.panel.section) return false;
        ++placed[row.def_index];
    }
    // A setting with a panel label must have been counted exactly once, so 0 or 2 fails. One with
    // an empty label must not be counted at all, so adding it through Set without giving it a
    // label fails too.
    for (std::size_t n = 0; n < kSettingCount; ++n)
        if (placed[n] != (kSettingDefs[n].panel.label[0] != '\0' ? 1u : 0u)) return false;
    // Anything above zero means an End row is missing.
    return depth == 0;
}
static_assert(LayoutPlacesEverySettingRowOnce(),
              "every setting row is placed once, in its own section, and every section is closed");

}  // namespace

// The span points at the constexpr array, which exists for the whole run, so callers may keep it
// and own nothing.
std::span<const PanelRow> SettingsPanelRows() { return kRows; }

// The label has to match the text table exactly, leading spaces included, as in "  Filter Window".
// The section is the innermost one: "Mute Below" is found under "Stationary Vibration Gate", not
// under "Advanced Settings".
std::string_view RowTooltip(const PanelRow& row, std::string_view section) {
    return row.tooltip.empty() ? TooltipFor(section, row.label) : row.tooltip;
}

// Both limits are strict, so ranges of exactly 1 and exactly 50 get the middle step. A slider from
// 0 to 100 moves by 0.5, one from 0 to 2 by 0.01 and one from 0 to 0.5 by 0.001.
float SliderStep(float min, float max) {
    const float range = max - min;
    if (range > 50.0f) return 0.5f;
    if (range < 1.0f) return 0.001f;
    return 0.01f;
}
