/*
 * Builds, at compile time, one constant table that describes the fields of FfbSettings, and finds
 * a row's position from its key. Small helpers each return one piece of a row: a range, a read
 * rule, a load rule or a panel look. SFloat, SInt and SBool start the row through Row and add the
 * pointer to the member; the chained calls then attach the other pieces. A row holds a pointer to
 * a member and no settings object, so the same table serves every FfbSettings instance. The table
 * never changes while the program runs, so threads can read it without a lock. The order of rows
 * and the load step numbers both carry meaning, as noted where they apply.
 */
#pragma once
// One row per setting of FfbSettings, holding everything the program knows about it:
//   key, member, default and the range Apply enforces (SFloat / SInt / SBool): bounded on both
//     sides for every number, so no file can hand the force computation 1e30; a value read from
//     a file is held to the narrower range of its panel row as well (LoadedRange, Settings.h);
//   Top(group, place) and Body(place): where config.ini's top section and a preset body list it;
//   Read(rule), OlderName(key): how its line is read when that is not the plain rule of its type;
//   Load(step, check): the check after config.ini's top section is read, run step by step;
//     LoadAsApplied() where the check is the Apply range, bounds of its own only where it differs;
//   Panel(section, label, widget, tooltip): its row on the settings panel;
//   Log(place, name): its line in the telemetry log header;
//   Effect(): an effect's strength or switch, which TurnEffectsOff sets to 0 (off).
// The checks at the end keep the table whole. Adding a setting: a member in FfbSettings and a
// row here.
#include "settings/Settings.h"

namespace settings_detail {

// Used by the switch rows, whose two states leave nothing to limit. The kind None carries that
// message; the two zeros fill the fields and are no bounds. Code that walks the ranges has to look
// at the kind first: taken as a Between, the zeros would hold a switch at off.
constexpr SettingRange NoRange() { return {RangeKind::None, 0.0, 0.0}; }
// Bounds are doubles for float and int settings alike. The ints lose nothing by it: Between(1,
// 65535) for rest_api_port is exact. Floats can differ in the last digits: a float holding 0.01 is
// about 0.0099999998, a hair under the double 0.01 that sop_scale has as its lower bound, so a
// comparison needs one type chosen for both sides.
constexpr SettingRange Between(double lo, double hi) { return {RangeKind::Between, lo, hi}; }
// A kind of its own because a plain clamp can leave an even number. Both bounds in the row that
// uses it, 5 and 41, are odd, so moving an even value up by one stays inside: 40 becomes 41, which
// is still the upper bound. With an even upper bound such as 40 that same step would leave the
// range.
constexpr SettingRange OddWindow(double lo, double hi) { return {RangeKind::OddWindow, lo, hi}; }
// The lower limit depends on another setting, so it can't be written as a number here. With a
// margin of 0.01 and slope_alpha_threshold at its default 0.02, the floor is 0.03 and the default
// of 0.1 passes untouched. The floor is applied last and wins over hi: a threshold at its own
// Apply limit of 1 gives 1.01, although hi is 1.
constexpr SettingRange AtLeastAlphaThresholdPlus(double margin, double hi) {
    // The margin travels in the field that holds the lower bound for a Between. It is a distance
    // to add to the threshold, so code that shows or checks a lower bound must not take 0.01 from
    // here as one.
    return {RangeKind::AtLeastAlphaThresholdPlus, margin, hi};
}
// The part common to the three typed builders below. It leaves the member pointers alone, so a row
// made with Row by itself describes a setting but can't reach its value; SFloat, SInt and SBool
// each add the one pointer that matches the type they pass. The default is a double whatever the
// type, which is why switches give theirs as 0 or 1.
constexpr SettingDef Row(std::string_view key, SettingType type, double d, SettingRange r) {
    // The braces give every field a defined value before any is set. Columns that a row leaves
    // out, such as a panel look or a log line, therefore hold their empty state and not garbage,
    // and the constant evaluation of the table would be rejected if it read a field that was never
    // initialized.
    SettingDef def{};
    // Only a view of the text is kept, with no copy. The keys in the table are string literals,
    // which live as long as the program; a key built in a temporary string would leave the row
    // pointing at freed memory.
    def.key = key;
    def.type = type;
    // Kept with double precision, so it is not always equal to what the member holds: 1.666 here
    // and the same value stored in a float differ slightly. To ask whether a setting is at its
    // default, convert this to the member's type first.
    def.default_value = d;
    // The range is stored and nothing is checked against it here: the default is taken as given.
    // When changing a default or a bound, make sure that the one still lies within the other.
    def.apply_range = r;
    return def;
}
// The parameter's type does the checking: m must point to a float of FfbSettings, so a row that
// names an int or bool member does not compile. As an example, the "sop" row starts as key "sop",
// type Float, default 1.666, range 0 to 2 and f pointing to FfbSettings::sop; Effect, Top, Body
// and the rest are then chained onto that.
constexpr SettingDef SFloat(std::string_view k, float FfbSettings::*m, double d, SettingRange r) {
    SettingDef def = Row(k, SettingType::Float, d, r);
    // Must agree with the Float tag given to Row above. The tag tells a reader of the row which of
    // f, i and b to follow; the other two stay as the initialization in Row left them and must not
    // be used to reach a value.
    def.f = m;
    return def;
}
// Serves real numbers such as rest_api_port and also the choices, where the int is the position of
// the selected text in the list given to Choice. Default and bounds pass through double, which
// represents every 32-bit int exactly, so converting back gives the same number.
constexpr SettingDef SInt(std::string_view k, int FfbSettings::*m, double d, SettingRange r) {
    SettingDef def = Row(k, SettingType::Int, d, r);
    // Pairs with the Int tag in the same way as f does with Float. Changing a setting from int to
    // float means moving its row to the other builder, since both the tag and the pointer have to
    // change together.
    def.i = m;
    return def;
}
// Takes a range like the other two builders so that the rows keep one column layout; the switch
// rows in the table all pass NoRange. The default is written as a number: 1 for on, as in
// lockup_enabled, and 0 for off, as in low_latency.
constexpr SettingDef SBool(std::string_view k, bool FfbSettings::*m, double d, SettingRange r) {
    SettingDef def = Row(k, SettingType::Bool, d, r);
    // The third of the three pointers. A switch is reached through a real bool member, so a reader
    // that handles numbers through f or i needs a separate branch for Bool rows.
    def.b = m;
    return def;
}

// Gives a name to the second argument of OlderName, which would otherwise be a bare true in the
// row. sop_smoothing_factor passes it with its older key "smoothing"; the other rows with an older
// key leave the argument out and get the default.
constexpr bool kTopOnly = true;
// Changes how the text of a switch is read and leaves the correction of the value at its default.
// A row needs this only where its syntax differs from the plain one, as for abs_pulse_enabled and
// slope_detection_enabled; most switch rows have no Read call. The choice concerns files that
// users already have, so a different syntax can change how their existing lines are understood.
constexpr ReadRule ReadBools(BoolSyntax syntax) {
    // Starts from the plain rule, so the correction kind, its bounds and the version keep their
    // default values and this rule affects nothing but the syntax.
    ReadRule r{};
    r.bools = syntax;
    return r;
}
// Corrects a value while its line is being read, which comes before the Load check of the same
// row. The kind decides what is done with lo and hi. With Clamp and 0 to 3, as the two load
// transforms have it, a 7 in the file becomes 3 and a -1 becomes 0. Those two rows have no Load
// check, so this is where they are corrected on the way in.
constexpr ReadRule ReadCorrect(OnRead kind, double lo, double hi) {
    ReadRule r{};
    r.on_read = kind;
    // These bounds belong to reading alone and may differ from the others in the row.
    // brake_load_cap has three pairs: 0 to 10 here, 1 to 10 in its Load check and 1 to 100 on
    // Apply. Changing one pair leaves the other two as they are.
    r.lo = lo;
    r.hi = hi;
    return r;
}
// For a setting whose stored values from older versions are no longer to be kept. The rule depends
// on the version that wrote the file, not on the value, so lo and hi stay unset.
// sop_smoothing_factor uses it with "0.7.146".
constexpr ReadRule ReadResetUpTo(std::string_view version) {
    ReadRule r{};
    r.on_read = OnRead::ResetUpToVersion;
    // Kept as text and not parsed here. Alphabetical order is not version order: as text "0.7.146"
    // sorts before "0.7.20", though 146 is the larger number, so the parts have to be compared as
    // numbers. As with the keys, only a view is stored, so pass a literal.
    r.version = version;
    return r;
}

// The five builders below all end here, and each passes 0 for the numbers its kind does not use.
// Those zeros are fillers, so lo, hi and reset have a meaning only together with the kind. The
// order of the three doubles matters, as the compiler can't tell a swapped pair.
constexpr LoadRule Check(LoadCheck check, double lo, double hi, double reset, const char* message) {
    LoadRule r{};
    r.check = check;
    r.lo = lo;
    r.hi = hi;
    r.reset = reset;
    // Either null, for a correction made without a message, or a printf-style text. Each text in
    // the table has one floating-point conversion, for the rejected value, so it needs exactly one
    // double. The bounds in the text are typed by hand: changing LoadClamp(0.1, 4, ...) of
    // lockup_gamma means changing its "[0.1, 4.0]" as well, or the log will report the old range.
    r.message = message;
    return r;
}
// The zeros are not a range of 0 to 0: the kind ApplyRange sends the check to the row's own
// apply_range. The bounds are then written once, so changing Between(0, 10) of gain changes what
// both Apply and the load accept. It also works for ranges that are not plain bounds, such as the
// odd window of slope_sg_window.
constexpr LoadRule LoadAsApplied() { return Check(LoadCheck::ApplyRange, 0, 0, 0, nullptr); }
// Moves a value to the nearest bound and so keeps as much of the user's intent as it can. The
// bounds may be tighter than on Apply: lockup_gain is limited to 3 on load but to 10 on Apply, so
// a 5 in config.ini becomes 3, while a 5 set by other means passes Apply. For abs_gain, a 12 in
// the file becomes 10 and is reported.
constexpr LoadRule LoadClamp(double lo, double hi, const char* message = nullptr) {
    return Check(LoadCheck::Clamp, lo, hi, 0, message);
}
// Replaces a value that is too small by a working one and not by the bound. An optimal_slip_angle
// of 0.005 becomes 0.1; a clamp would have made it 0.01, which is within limits but ten times
// lower than the default. There is no upper check here: a value of 3 passes this step and is left
// to the row's other ranges.
constexpr LoadRule LoadResetBelow(double lo, double reset, const char* message = nullptr) {
    // The 0 stands in for an upper bound that this kind does not have. The reset value repeats the
    // row's default in each row that uses this builder (0.1, 0.12 and 0.04), so a changed default
    // has to be entered in both places.
    return Check(LoadCheck::ResetBelow, lo, 0, reset, message);
}
// Treats a value off either end as unusable and puts the reset value in its place. A
// slope_decay_rate of 25 becomes 5, where a clamp to the range 0.1 to 20 would have kept 20.
// Unlike the two builders above, the message has no default, so a row can't drop a user's value
// without deciding what to say about it.
constexpr LoadRule LoadResetOutside(double lo, double hi, double reset, const char* message) {
    return Check(LoadCheck::ResetOutside, lo, hi, reset, message);
}
// The counterpart, on load, of AtLeastAlphaThresholdPlus, with the arguments the other way round:
// the row has AtLeastAlphaThresholdPlus(0.01, 1) but LoadConfidenceRamp(1, 0.01). Both are
// doubles, so a swap compiles. Its step, 11, comes after step 8 of slope_alpha_threshold: a
// threshold of 0.5 in the file has been reset to 0.02 by then, and the margin counts from 0.02.
constexpr LoadRule LoadConfidenceRamp(double hi, double margin) {
    // Puts the margin in the place of lo, the same field that the Apply range uses for it, so both
    // forms of the rule are laid out alike once stored.
    return Check(LoadCheck::ConfidenceRamp, margin, hi, 0, nullptr);
}

// The limits do more than size the widget: they also narrow what a file may bring in. sop_scale
// has a slider from 0 to 20 and an Apply range of 0.01 to 100, so a loaded value ends up between
// 0.01 and 20. Shortening a slider can therefore change settings that users have already saved.
constexpr PanelLook Slider(float min, float max, const char* format) {
    // Leaves the value format, torque and item list at their defaults. Percent and PercentNm build
    // on this and override the value format afterwards.
    PanelLook p{};
    p.min = min;
    p.max = max;
    // A printf format for one number, unit included, as in "%.3f s". A percent sign to be shown
    // has to be doubled: "%.1f%%" prints 5.0%. The pointer is stored as it is, so it must be a
    // literal or something else that lives as long as the table.
    p.format = format;
    return p;
}
// The bounds stay in the unit of the setting, where 1 is 100%. Percent(0, 2) for gain is a slider
// from 0 to 2 that reads 0% to 200%; writing Percent(0, 200) would let the slider set a gain of
// 200.
constexpr PanelLook Percent(float min, float max) {
    // There is no format string, because a plain printf format would print 0.5 and not 50%. The
    // text depends on the value format set next, so code that draws the row has to check that
    // before it uses format, which is null here.
    PanelLook p = Slider(min, max, nullptr);
    p.value_format = ValueFormat::Percent;
    return p;
}
// The first two numbers are bounds in the setting's own unit, as in Percent; the third is a torque
// stored beside them and limits nothing. PercentNm(0, 3, 4) for lockup_gain gives a slider from 0
// to 3 and a torque of 4, so a change of the last number leaves the values that can be set as they
// were.
constexpr PanelLook PercentNm(float min, float max, float nm) {
    PanelLook p = Slider(min, max, nullptr);
    // Set after Slider has returned, since Slider leaves the default format. PercentTorque is what
    // gives torque_nm a meaning; with the other value formats that field is left at its default.
    p.value_format = ValueFormat::PercentTorque;
    p.torque_nm = nm;
    return p;
}
// A switch needs no limits, format or list, so the default look is enough. Its minimum and maximum
// are therefore no range either, and must not be used to narrow a loaded value.
constexpr PanelLook Box() { return {}; }
// Takes the array by reference so that its length N is part of the type and the count always
// matches the list; a plain pointer would not compile here. For kTransforms N is 4, so the valid
// values are 0 to 3. That range is written separately in the row, so a text added to a list can't
// be selected until the row's bounds are raised too.
template <std::size_t N>
constexpr PanelLook Choice(const char* const (&items)[N]) {
    PanelLook p{};
    // Stores the address of the first text and copies nothing. The list has to live as long as the
    // table, which the namespace-level arrays below do; a local array would not, and the compiler
    // would refuse its address in a constant table.
    p.items = items;
    // The cast is written out because N is an unsigned size and the field is an int. The last
    // valid index is one less than this count.
    p.item_count = static_cast<int>(N);
    return p;
}

// The position of a text is the number saved for torque_source, so new entries belong at the end:
// swapping these two would turn a saved 0 from shaft torque into in-game FFB. A third entry also
// needs both Between(0, 1) and LoadClamp(0, 1) of that row raised to 2. Declared inline so that
// all sources including this header share one array.
inline constexpr const char* kTorqueSources[] = {"Shaft Torque (100Hz Legacy)", "In-Game FFB (400Hz LMU 1.2+)"};
// Shared by lat_load_transform and long_load_transform, so a change here shows in both rows. Each
// of them repeats the upper index 3 twice, in its Apply range and in its read rule; a fifth
// transform means changing all four places, or a 4 would be pulled back to 3. Index 0, the linear
// one, is the default of both.
inline constexpr const char* kTransforms[] = {"Linear (Raw)", "Cubic (Smooth)", "Quadratic (Broad)",
                                              "Hermite (Locked Center)"};
// Indexes for bottoming_method: 0, the default, is scraping and 1 is the suspension spike. That
// row has no load check of its own, so its Apply range of 0 to 1 is the one place to change along
// with this list.
inline constexpr const char* kBottoming[] = {"Method A: Scraping", "Method B: Susp. Spike"};

}  // namespace settings_detail

// Written by hand and used as the array size, so it has to be raised with each new row. One row
// too many for it fails to compile. One too few does compile: the array is filled up with an empty
// row, with no key and no member to point to. The highest Body place in the table is the same
// number.
inline constexpr std::size_t kSettingCount = 111;

// In the order of the record. Texts in the Panel and Log columns are shown to the user: keep
// their wording and line breaks.
// A row a setting, its columns laid out by hand.
// clang-format off
inline constexpr std::array<SettingDef, kSettingCount> kSettingDefs = [] {
    using namespace settings_detail;
    using enum IniGroupId;
    // The outer braces are for std::array and the inner ones for the array inside it. Where a
    // setting sits here is separate from its places in the files and from its load check:
    // sop_smoothing_factor is the eighth row but has place 45 in a preset body, and understeer,
    // the second row, is checked at step 19, after lockup_gamma at step 14. When adding a load
    // check that depends on another setting, give it a later step; when adding an Apply range that
    // does, put its row further down.
    return std::array<SettingDef, kSettingCount>{{
    SFloat("gain", &FfbSettings::gain, 1, Between(0, 10)).Top(General, 1).Body(1)
        .Load(1, LoadAsApplied())
        .Panel("General FFB", "Master Gain", Percent(0, 2),
               "Global scale factor for all forces.\n100% = No attenuation.\nReduce if experiencing heavy clipping.")
        .Log(1, "Gain"),
    SFloat("understeer", &FfbSettings::understeer, 1, Between(0, 2)).Top(FrontAxle, 4).Body(8)
        .Read(ReadCorrect(OnRead::PercentThenClamp, 0, 2)).Load(19, LoadAsApplied())
        .Panel("Front Axle (Understeer)", "Understeer Effect", Percent(0, 2),
               "Scales how much front grip loss reduces steering force.")
        .Log(2, "Understeer Effect"),
    SFloat("understeer_gamma", &FfbSettings::understeer_gamma, 1, Between(0.1, 4))
        .Top(FrontAxle, 5).Body(9)
        .Panel("Front Axle (Understeer)", "Response Curve (Gamma)", Slider(0.1, 4, "%.1f"),
               "Shapes the grip loss curve.\n< 1.0 = Force drops early (more sensitive).\n1.0 = Linear drop.\n> 1.0 = Force drops late (more buffer zone)."),
    SFloat("sop", &FfbSettings::sop, 1.666, Between(0, 2)).Effect().Top(RearAxle, 8).Body(25)
        .Load(19, LoadAsApplied())
        .Panel("Rear Axle (Oversteer)", "Lateral G", PercentNm(0, 2, 1),
               "Represents Chassis Roll, simulates the weight of the car leaning in the corner.")
        .Log(3, "SoP Effect"),
    // The panel's slider reaches outside the Apply range (both given); Apply and the load limit it.
    SFloat("lateral_load_effect", &FfbSettings::lateral_load_effect, 0, Between(0, 2)).Effect()
        .Top(RearAxle, 9).Body(26)
        .Panel("Load Forces", "Lateral Load", PercentNm(0, 10, 1),
               "Represents normalized lateral load transfer,\nproviding a consistent lean feel across car classes.")
        .Log(4, "Lateral Load Effect"),
    SInt("lat_load_transform", &FfbSettings::lat_load_transform, 0, Between(0, 3))
        .Top(RearAxle, 10).Body(27).Read(ReadCorrect(OnRead::Clamp, 0, 3))
        .Panel("Load Forces", "  Lateral Transform", Choice(kTransforms),
               "Mathematical transformation to soften the lateral load limits and remove 'notchiness'."),
    // The panel's slider reaches outside the Apply range (both given); Apply and the load limit it.
    SFloat("sop_scale", &FfbSettings::sop_scale, 1, Between(0.01, 100)).Top(RearAxle, 29).Body(46)
        .Load(1, LoadAsApplied())
        .Panel("Rear Axle (Oversteer)", "  SoP Scale", Slider(0, 20, "%.2f"),
               "Multiplies the raw G-force signal before limiting.\nAdjusts the dynamic range of the SoP effect.")
        .Log(6, "SoP Scale"),
    SFloat("sop_smoothing_factor", &FfbSettings::sop_smoothing_factor, 0, Between(0, 1))
        .Top(RearAxle, 28).Body(45).Read(ReadResetUpTo("0.7.146")).OlderName("smoothing", kTopOnly)
        .Panel("Rear Axle (Oversteer)", "SoP Smoothing", Slider(0, 1, "%.2f"),
               "Filters the Lateral G signal.\nReduces jerkiness in the SoP effect.")
        .Log(7, "SoP Smoothing"),
    // The panel's slider reaches outside the Apply range (both given); Apply and the load limit it.
    SFloat("slip_angle_smoothing", &FfbSettings::slip_angle_smoothing, 0.002, Between(0.0001, 1))
        .Top(Physics, 1).Body(61).Load(1, LoadAsApplied())
        .Panel("Grip & Slip Angle Estimation", "Slip Angle Smoothing", Slider(0, 0.1, "%.3f s"),
               "Applies a time-based filter (LPF) to the Calculated Slip Angle\nused to estimate tire grip.\nSmooths the high fluctuations from lateral and longitudinal velocity,\nespecially over bumps or curbs.\nAffects: Understeer effect, Rear Aligning Torque."),
    SFloat("min_force", &FfbSettings::min_force, 0, Between(0, 1)).Top(General, 9).Body(4)
        .Load(1, LoadAsApplied())
        .Panel("General FFB", "Min Force", Slider(0, 0.2, "%.3f"),
               "Boosts small forces to overcome mechanical friction/deadzone."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("oversteer_boost", &FfbSettings::oversteer_boost, 2.52101, Between(0, 10))
        .Top(RearAxle, 1).Body(18).Load(19, LoadClamp(0, 4))
        .Panel("Rear Axle (Oversteer)", "Lateral G Boost (Slide)", Percent(0, 4),
               "Increases the Lateral G (SoP) force when the rear tires lose grip.\nMakes the car feel heavier during a slide, helping you judge the momentum.\nShould build up slightly more gradually than Rear Align Torque,\nreflecting the inertia of the car's mass swinging out.\nIt's a sustained force that tells you about the magnitude of the slide\nTuning Goal: Feel the direction of the counter-steer (Rear Align)\nand the effort required to hold it (Lateral G Boost)."),
    SFloat("long_load_effect", &FfbSettings::long_load_effect, 0, Between(0, 10)).Effect()
        .Top(RearAxle, 2).Body(19).OlderName("dynamic_weight_gain")
        .Panel("Load Forces", "Longitudinal G-Force", Percent(0, 10),
               "Scales steering weight based on longitudinal G-forces (acceleration/braking).\nHeavier under braking, lighter under acceleration.\nIgnores aerodynamic downforce for consistent feel.")
        .Log(5, "Long Load Effect"),
    SFloat("long_load_smoothing", &FfbSettings::long_load_smoothing, 0.15, Between(0, 2))
        .Top(RearAxle, 3).Body(20).OlderName("dynamic_weight_smoothing")
        .Panel("Load Forces", "  G-Force Smoothing", Slider(0, 0.5, "%.3f s"),
               "Filters the Longitudinal G-Force signal to simulate suspension damping.\nHigher = Smoother weight transfer feel, but less instant.\nRecommended: 0.100s - 0.200s."),
    SInt("long_load_transform", &FfbSettings::long_load_transform, 0, Between(0, 3))
        .Top(RearAxle, 4).Body(21).Read(ReadCorrect(OnRead::Clamp, 0, 3))
        .Panel("Load Forces", "  G-Force Transform", Choice(kTransforms),
               "Mathematical transformation to soften the longitudinal load limits and remove 'notchiness'."),
    SFloat("safety_window_duration", &FfbSettings::safety_window_duration, 0, Between(0, 60))
        .Top(Vibration, 16).Body(98).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Safety Duration", Slider(0, 10, "%.1f s"),
               "How long to remain in safety mode after a trigger (seconds).\nRecommended: 2.0s."),
    SFloat("safety_gain_reduction", &FfbSettings::safety_gain_reduction, 0.3, Between(0, 1))
        .Top(Vibration, 17).Body(99).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Gain Reduction", Percent(0, 1),
               "Force multiplier applied during safety mode.\n0.3 = 70% reduction."),
    SFloat("safety_smoothing_tau", &FfbSettings::safety_smoothing_tau, 0.2, Between(0.001, 10))
        .Top(Vibration, 18).Body(100).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Safety Smoothing", Slider(0.001, 1, "%.3f s"),
               "Extra smoothing time constant applied during safety mode.\nHigher = Duller/Safer response to spikes.\nRecommended: 0.100s - 0.200s."),
    SFloat("spike_detection_threshold", &FfbSettings::spike_detection_threshold, 500, Between(1, 100000))
        .Top(Vibration, 19).Body(101).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Spike Threshold", Slider(10, 2000, "%.0f u/s"),
               "The rate of force change (units/s) that increments the spike counter.\nIf sustained for 5 frames, safety mode triggers.\nRecommended: 500.0."),
    SFloat("immediate_spike_threshold", &FfbSettings::immediate_spike_threshold, 1500, Between(1, 100000))
        .Top(Vibration, 20).Body(102).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Immediate Spike", Slider(100, 5000, "%.0f u/s"),
               "The rate of force change (units/s) that triggers safety mode IMMEDIATELY.\nRecommended: 1500.0."),
    SFloat("safety_slew_full_scale_time_s", &FfbSettings::safety_slew_full_scale_time_s, 1, Between(0.01, 60))
        .Top(Vibration, 21).Body(103).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Slew Restriction", Slider(0.1, 5, "%.2f s"),
               "The minimum time (seconds) to complete a 100% force transition during safety.\n1.0s = A full-scale digital jump takes at least 1 second.\nPrevents violent 'clacks' and jolts."),
    SBool("stutter_safety_enabled", &FfbSettings::stutter_safety_enabled, 0, NoRange())
        .Top(Vibration, 22).Body(104)
        .Panel("FFB Safety Features", "Safety on Stuttering", Box(),
               "Enables FFB reduction when stuttering (lost frames) is detected.\nHelps prevent hardware jolts during game freezes."),
    SFloat("stutter_threshold", &FfbSettings::stutter_threshold, 1.5, Between(1.01, 100))
        .Top(Vibration, 23).Body(105).Load(21, LoadAsApplied())
        .Panel("FFB Safety Features", "Stutter Threshold", Slider(1.1, 5, "%.2fx"),
               "Sensitivity to stuttering.\n1.5 = Trigger if frame time > 1.5x expected.\nHigher = Less sensitive."),
    SFloat("grip_smoothing_steady", &FfbSettings::grip_smoothing_steady, 0.05, Between(0, 1))
        .Top(RearAxle, 5).Body(22)
        .Panel("Rear Axle (Oversteer)", "Grip Smoothing", Slider(0, 0.1, "%.3f s"),
               "Filters the final estimated grip value.\nUses an adaptive non-linear filter: smooths steady-state noise\nbut maintains zero-latency during rapid grip loss events.\nRecommended: 0.030s - 0.060s."),
    SFloat("grip_smoothing_fast", &FfbSettings::grip_smoothing_fast, 0.005, Between(0, 1))
        .Top(RearAxle, 6).Body(23),
    SFloat("grip_smoothing_sensitivity", &FfbSettings::grip_smoothing_sensitivity, 0.1, Between(0.001, 10))
        .Top(RearAxle, 7).Body(24),
    SBool("lockup_enabled", &FfbSettings::lockup_enabled, 1, NoRange()).Effect().Top(Braking, 1).Body(65)
        .Panel("Braking & Lockup", "Lockup Vibration", Box(),
               "Simulates tire judder when wheels are locked under braking."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("lockup_gain", &FfbSettings::lockup_gain, 0.37479, Between(0, 10)).Top(Braking, 2).Body(66)
        .Load(19, LoadClamp(0, 3))
        .Panel("Braking & Lockup", "  Lockup Strength", PercentNm(0, 3, 4),
               "Controls the intensity of the vibration when wheels lock up.\nScales with wheel load and speed."),
    SFloat("lockup_start_pct", &FfbSettings::lockup_start_pct, 1, Between(0.1, 100)).Top(Braking, 6).Body(70)
        .Panel("Braking & Lockup", "  Start Slip %", Slider(1, 10, "%.1f%%"),
               "Slip percentage where vibration begins.\n1.0% = Immediate feedback.\n5.0% = Only on deep lock."),
    SFloat("lockup_full_pct", &FfbSettings::lockup_full_pct, 5, Between(0.2, 100)).Top(Braking, 7).Body(71)
        .Panel("Braking & Lockup", "  Full Slip %", Slider(5, 25, "%.1f%%"),
               "Slip percentage where vibration reaches maximum intensity."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("lockup_rear_boost", &FfbSettings::lockup_rear_boost, 10, Between(0, 20))
        .Top(Braking, 10).Body(74).Load(19, LoadClamp(1, 10))
        .Panel("Braking & Lockup", "  Rear Boost", Slider(1, 10, "%.2fx"),
               "Multiplies amplitude when rear wheels lock harder than front wheels.\nHelps distinguish rear locking (dangerous) from front locking (understeer)."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("lockup_gamma", &FfbSettings::lockup_gamma, 0.1, Between(0.1, 10)).Top(Braking, 5).Body(69)
        .Load(14, LoadClamp(0.1, 4, "[Config] Invalid lockup_gamma (%.2f), clamping to range [0.1, 4.0]"))
        .Panel("Braking & Lockup", "  Gamma", Slider(0.1, 3, "%.1f"),
               "Response Curve Non-Linearity.\n1.0 = Linear.\n>1.0 = Progressive (Starts weak, gets strong fast).\n<1.0 = Aggressive (Starts strong). 2.0=Quadratic, 3.0=Cubic (Late/Sharp)"),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("lockup_prediction_sens", &FfbSettings::lockup_prediction_sens, 10, Between(1, 1000))
        .Top(Braking, 8).Body(72)
        .Load(15, LoadClamp(10, 100, "[Config] Invalid lockup_prediction_sens (%.2f), clamping to range [10.0, 100.0]"))
        .Panel("Braking & Lockup", "  Sensitivity", Slider(10, 100, "%.0f"),
               "Angular Deceleration Threshold.\nHow aggressively the system predicts a lockup before it physically occurs.\nLower = More sensitive (triggers earlier).\nHigher = Less sensitive."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("lockup_bump_reject", &FfbSettings::lockup_bump_reject, 0.1, Between(0.01, 100))
        .Top(Braking, 9).Body(73)
        .Load(16, LoadClamp(0.1, 5, "[Config] Invalid lockup_bump_reject (%.2f), clamping to range [0.1, 5.0]"))
        .Panel("Braking & Lockup", "  Bump Rejection", Slider(0.1, 5, "%.1f m/s"),
               "Suspension velocity threshold.\nDisables prediction on bumpy surfaces to prevent false positives.\nIncrease for bumpy tracks (Sebring)."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("brake_load_cap", &FfbSettings::brake_load_cap, 2, Between(1, 100)).Top(Braking, 3).Body(67)
        .Read(ReadCorrect(OnRead::CapAboveInPreset, 0, 10)).Load(19, LoadClamp(1, 10))
        .Panel("Braking & Lockup", "  Brake Load Cap", Slider(1, 10, "%.2fx"),
               "Scales vibration intensity based on tire load.\nPrevents weak vibrations during high-speed heavy braking."),
    SFloat("texture_load_cap", &FfbSettings::texture_load_cap, 1.5, Between(1, 10))
        .Top(Vibration, 1).Body(78).OlderName("max_load_factor")
        .Panel("Vibration Effects", "Texture Load Cap", Slider(1, 3, "%.2fx"),
               "Safety Limiter specific to Road and Slide effects.\nPrevents violent shaking when under high downforce or compression.\nONLY affects Road Details and Slide Rumble."),
    SBool("abs_pulse_enabled", &FfbSettings::abs_pulse_enabled, 0, NoRange()).Effect().Top(Braking, 11).Body(75)
        .Read(ReadBools(BoolSyntax::IntInPreset))
        .Panel("Braking & Lockup", "ABS Pulse", Box(),
               "Simulates the pulsing of an ABS system.\nInjects high-frequency pulse when ABS modulates pressure."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("abs_gain", &FfbSettings::abs_gain, 2, Between(0, 100)).Top(Braking, 12).Body(76)
        .Load(17, LoadClamp(0, 10, "[Config] Invalid abs_gain (%.2f), clamping to range [0.0, 10.0]"))
        .Panel("Braking & Lockup", "  Pulse Gain", Slider(0, 10, "%.2f"),
               "Intensity of the ABS pulse."),
    SFloat("abs_freq", &FfbSettings::abs_freq, 25.5, Between(1, 200)).Top(Braking, 13).Body(77)
        .Panel("Braking & Lockup", "  Pulse Frequency", Slider(10, 50, "%.1f Hz"),
               "Rate of the ABS pulse oscillation."),
    SBool("spin_enabled", &FfbSettings::spin_enabled, 1, NoRange()).Effect().Top(Vibration, 9).Body(91)
        .Panel("Vibration Effects", "Spin Vibration", Box(),
               "Vibration when wheels lose traction under acceleration (Wheel Spin)."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("spin_gain", &FfbSettings::spin_gain, 0.5, Between(0, 10)).Top(Vibration, 10).Body(92)
        .Load(19, LoadClamp(0, 2))
        .Panel("Vibration Effects", "  Spin Strength", PercentNm(0, 2, 2.5),
               "Intensity of the wheel spin vibration."),
    SFloat("spin_freq_scale", &FfbSettings::spin_freq_scale, 1, Between(0.1, 10))
        .Top(Vibration, 11).Body(93)
        .Panel("Vibration Effects", "  Spin Pitch", Slider(0.5, 2, "%.2fx"),
               "Scales the frequency of the wheel spin vibration."),
    SBool("slide_enabled", &FfbSettings::slide_enabled, 0, NoRange()).Effect().Top(Vibration, 2).Body(79)
        .Panel("Vibration Effects", "Slide Rumble", Box(),
               "Vibration proportional to tire sliding/scrubbing velocity."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slide_gain", &FfbSettings::slide_gain, 0.226562, Between(0, 10)).Top(Vibration, 3).Body(80)
        .Load(19, LoadClamp(0, 2))
        .Panel("Vibration Effects", "  Slide Gain", PercentNm(0, 2, 1.5),
               "Intensity of the scrubbing vibration."),
    SFloat("slide_freq", &FfbSettings::slide_freq, 1, Between(0.1, 20)).Top(Vibration, 4).Body(81)
        .Panel("Vibration Effects", "  Slide Pitch", Slider(0.5, 5, "%.2fx"),
               "Frequency multiplier for the scrubbing sound/feel.\nHigher = Screeching.\nLower = Grinding."),
    SBool("road_enabled", &FfbSettings::road_enabled, 1, NoRange()).Effect().Top(Vibration, 5).Body(82)
        .Panel("Vibration Effects", "Road Details", Box(),
               "Vibration derived from high-frequency suspension movement.\nFeels road surface, cracks, and bumps."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("road_gain", &FfbSettings::road_gain, 0, Between(0, 10)).Top(Vibration, 6).Body(83)
        .Load(19, LoadClamp(0, 2))
        .Panel("Vibration Effects", "  Road Gain", PercentNm(0, 2, 2.5),
               "Intensity of road details."),
    SFloat("vibration_gain", &FfbSettings::vibration_gain, 1, Between(0, 2)).Top(Vibration, 7).Body(84)
        .OlderName("tactile_gain")
        .Panel("Vibration Effects", "Vibration Strength", Percent(0, 2),
               "Global multiplier for all vibration effects (Road, Slide, Lockup, etc.).\nAllows scaling absolute Nm effects to better match your hardware."),
    SBool("dynamic_normalization_enabled", &FfbSettings::dynamic_normalization_enabled, 0, NoRange())
        .Top(General, 2).Body(86)
        .Panel("General FFB", "Enable Dynamic Normalization (Session Peak)", Box(),
               "Automatically scales structural FFB forces based on the peak torque\nseen during a session. Ensures consistent weight across different cars.\n(NOT RECOMMENDED: May cause force drop-off after high-torque spikes).")
        .Log(16, "Dynamic Normalization"),
    SBool("auto_load_normalization_enabled", &FfbSettings::auto_load_normalization_enabled, 0, NoRange())
        .Top(General, 3).Body(87)
        .Panel("Vibration Effects", "Enable Dynamic Load Normalization", Box(),
               "Automatically scales vibration effects (Road, Slide, Lockup) based\non learned peak tire loads. Ensures detailed feel for all car classes.\nWhen disabled, uses fixed class-based defaults.")
        .Log(17, "Auto Load Normalization"),
    SBool("soft_lock_enabled", &FfbSettings::soft_lock_enabled, 1, NoRange()).Effect().Top(General, 4).Body(88)
        .Panel("Soft Lock", "Enable Soft Lock", Box(),
               "Provides resistance when the steering wheel reaches\nthe car's maximum steering range."),
    SFloat("soft_lock_stiffness", &FfbSettings::soft_lock_stiffness, 20, Between(0, 1000))
        .Top(General, 5).Body(89).Load(20, LoadAsApplied())
        .Panel("Soft Lock", "  Stiffness", Slider(0, 100, "%.1f"),
               "Intensity of the spring force pushing back from the limit."),
    SFloat("soft_lock_damping", &FfbSettings::soft_lock_damping, 0.5, Between(0, 50))
        .Top(General, 6).Body(90).Load(20, LoadAsApplied())
        .Panel("Soft Lock", "  Damping", Slider(0, 5, "%.2f"),
               "Prevents bouncing and oscillation at the steering limit."),
    SFloat("wheelbase_max_nm", &FfbSettings::wheelbase_max_nm, 15, Between(1, 100)).Top(General, 7).Body(2)
        .Load(1, LoadAsApplied()).Log(18, "Wheelbase Max Torque")
        .Panel("General FFB", "Wheelbase Max Torque", Slider(1, 50, "%.1f Nm"),
               "The absolute maximum physical torque your wheelbase can produce\n(e.g., 15.0 for Simagic Alpha, 4.0 for T300)."),
    SFloat("target_rim_nm", &FfbSettings::target_rim_nm, 10, Between(1, 100)).Top(General, 8).Body(3)
        .Load(1, LoadAsApplied()).Log(19, "Target Rim Torque")
        .Panel("General FFB", "Target Rim Torque", Slider(1, 50, "%.1f Nm"),
               "The maximum force you want to feel in your hands during heavy cornering."),
    SFloat("lockup_freq_scale", &FfbSettings::lockup_freq_scale, 1.02, Between(0.1, 10))
        .Top(Braking, 4).Body(68)
        .Panel("Braking & Lockup", "  Vibration Pitch", Slider(0.5, 2, "%.2fx"),
               "Scales the frequency of lockup and wheel spin vibrations.\nMatch to your hardware resonance."),
    SInt("bottoming_method", &FfbSettings::bottoming_method, 0, Between(0, 1)).Top(Vibration, 13).Body(95)
        .Panel("Vibration Effects", "Bottoming Logic", Choice(kBottoming),
               "Algorithm for detecting suspension bottoming.\nScraping = Ride height based.\nSusp Spike = Force rate based."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("scrub_drag_gain", &FfbSettings::scrub_drag_gain, 0, Between(0, 10)).Effect().Top(Vibration, 12).Body(94)
        .Load(2, LoadClamp(0, 1))
        .Panel("Vibration Effects", "Scrub Drag", PercentNm(0, 1, 5),
               "Constant resistance force when pushing tires laterally (Understeer drag).\nAdds weight to the wheel when scrubbing."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("rear_align_effect", &FfbSettings::rear_align_effect, 0.666, Between(0, 10)).Effect()
        .Top(RearAxle, 11).Body(28).Load(19, LoadClamp(0, 2))
        .Panel("Rear Axle (Oversteer)", "SoP Self-Aligning Torque", PercentNm(0, 2, 3),
               "Counter-steering force generated by rear tire slip.\nShould build up very quickly after the Yaw Kick, as the slip angle develops.\nThis is the active \"pull.\"\nTuning Goal: Feel the direction of the counter-steer (Rear Align)\nand the effort required to hold it (Lateral G Boost)."),
    SFloat("kerb_strike_rejection", &FfbSettings::kerb_strike_rejection, 0, Between(0, 1))
        .Top(RearAxle, 12).Body(29).Load(19, LoadAsApplied())
        .Panel("Rear Axle (Oversteer)", "  Kerb Strike Rejection", Percent(0, 1),
               "Mutes the Rear Align Torque when driving over kerbs.\nUses surface detection (all cars) and suspension velocity (unencrypted cars)."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("sop_yaw_gain", &FfbSettings::sop_yaw_gain, 0.333, Between(0, 10)).Effect().Top(RearAxle, 13).Body(30)
        .Load(19, LoadClamp(0, 1))
        .Panel("Rear Axle (Oversteer)", "Yaw Kick", PercentNm(0, 1, 5),
               "This is the earliest cue for rear stepping out.\nIt's a sharp, momentary impulse that signals the onset of rotation.\nBased on Yaw Acceleration."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("gyro_gain", &FfbSettings::gyro_gain, 0, Between(0, 10)).Effect().Top(RearAxle, 26).Body(43)
        .Read(ReadCorrect(OnRead::CapAbove, 0, 1)).Load(2, LoadClamp(0, 1))
        .Panel("Rear Axle (Oversteer)", "Gyro Damping", PercentNm(0, 1, 1),
               "Simulates the gyroscopic solidity of the spinning wheels.\nResists rapid steering movements.\nPrevents oscillation and 'Tank Slappers'.\nActs like a steering damper."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("steering_shaft_gain", &FfbSettings::steering_shaft_gain, 1, Between(0, 10))
        .Top(FrontAxle, 1).Body(5).Load(19, LoadClamp(0, 2))
        .Panel("Front Axle (Understeer)", "Steering Shaft Gain", Percent(0, 2),
               "Scales the raw steering torque from the physics engine."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("ingame_ffb_gain", &FfbSettings::ingame_ffb_gain, 1, Between(0, 10)).Top(FrontAxle, 2).Body(6)
        .Load(19, LoadClamp(0, 2))
        .Panel("Front Axle (Understeer)", "In-Game FFB Gain", Percent(0, 2),
               "Scales the native 400Hz In-Game FFB signal."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SInt("torque_source", &FfbSettings::torque_source, 0, Between(0, 1)).Top(FrontAxle, 6).Body(10)
        .Load(2, LoadClamp(0, 1))
        .Panel("Front Axle (Understeer)", "Torque Source", Choice(kTorqueSources),
               "Select the telemetry channel for base steering torque.\nShaft Torque: Standard rF2 physics channel (typically 100Hz).\nIn-Game FFB: New LMU high-frequency channel (native 400Hz). RECOMMENDED.\nThis is the actual FFB signal processed by the game engine."),
    SBool("torque_passthrough", &FfbSettings::torque_passthrough, 0, NoRange())
        .Top(FrontAxle, 7).Body(11)
        .Panel("Front Axle (Understeer)", "Pure Passthrough", Box(),
               "Bypasses RIMTOR's internal Understeer and Longitudinal Load modulation\nfor the base steering torque.\nRecommended when using In-Game FFB (400Hz) if you prefer\nthe game's native FFB modulation.")
        .Log(15, "Torque Passthrough"),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("optimal_slip_angle", &FfbSettings::optimal_slip_angle, 0.1, Between(0.01, 1))
        .Top(Physics, 3).Body(63)
        .Load(3, LoadResetBelow(0.01, 0.1, "[Config] Invalid optimal_slip_angle (%.2f), resetting to default 0.10"))
        .Panel("Grip & Slip Angle Estimation", "Optimal Slip Angle", Slider(0.04, 0.2, "%.3f rad"),
               "The slip angle THRESHOLD above which grip loss begins.\nSet this HIGHER than the car's physical peak slip angle.\nRecommended: 0.10 for LMDh/LMP2, 0.12 for GT3.\n\nLower = More sensitive (force drops earlier).\nHigher = More buffer zone before force drops.\n\nNOTE: If the wheel feels too light at the limit, INCREASE this value.\nAffects: Understeer Effect, Lateral G Boost (Slide), Slide Texture.")
        .Log(8, "Optimal Slip Angle"),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("optimal_slip_ratio", &FfbSettings::optimal_slip_ratio, 0.12, Between(0.01, 1))
        .Top(Physics, 4).Body(64)
        .Load(4, LoadResetBelow(0.01, 0.12, "[Config] Invalid optimal_slip_ratio (%.2f), resetting to default 0.12"))
        .Panel("Grip & Slip Angle Estimation", "Optimal Slip Ratio", Slider(0.04, 0.2, "%.3f"),
               "The longitudinal slip ratio (0.0-1.0) where peak braking/traction occurs.\nTypical: 0.12 - 0.15 (12-15%).\nUsed to estimate grip loss under braking/acceleration.\nAffects: How much braking/acceleration contributes to calculated grip loss.")
        .Log(9, "Optimal Slip Ratio"),
    SFloat("steering_shaft_smoothing", &FfbSettings::steering_shaft_smoothing, 0, Between(0, 1))
        .Top(FrontAxle, 3).Body(7)
        .Panel("Front Axle (Understeer)", "Steering Shaft Smoothing", Slider(0, 0.1, "%.3f s"),
               "Low Pass Filter applied ONLY to the raw game force."),
    SFloat("gyro_smoothing_factor", &FfbSettings::gyro_smoothing_factor, 0, Between(0, 1))
        .Top(RearAxle, 27).Body(44)
        .Panel("Rear Axle (Oversteer)", "  Gyro Smooth", Slider(0, 0.05, "%.3f s"),
               "Filters the steering velocity signal used for damping.\nReduces noise in the damping effect.\nLow = Crisper damping, High = Smoother."),
    SFloat("yaw_accel_smoothing", &FfbSettings::yaw_accel_smoothing, 0.001, Between(0, 1))
        .Top(RearAxle, 25).Body(42)
        .Panel("Rear Axle (Oversteer)", "  Kick Response", Slider(0, 0.05, "%.3f s"),
               "Low Pass Filter for the Yaw Kick signal.\nSmoothes out kick noise.\nLower = Sharper/Faster kick.\nHigher = Duller/Softer kick."),
    SFloat("chassis_inertia_smoothing", &FfbSettings::chassis_inertia_smoothing, 0, Between(0, 1))
        .Top(Physics, 2).Body(62)
        .Panel("Grip & Slip Angle Estimation", "Chassis Inertia (Load)", Slider(0, 0.1, "%.3f s"),
               "Simulation time for weight transfer.\nSimulates how fast the suspension settles.\nAffects calculated tire load magnitude.\n25ms = Stiff Race Car.\n50ms = Soft Road Car."),
    SBool("flatspot_suppression", &FfbSettings::flatspot_suppression, 0, NoRange())
        .Top(FrontAxle, 8).Body(12)
        .Panel("Signal Filtering", "  Flatspot Suppression", Box(),
               "Dynamic Notch Filter that targets wheel rotation frequency.\nSuppresses vibrations caused by tire flatspots."),
    SFloat("notch_q", &FfbSettings::notch_q, 2, Between(0.1, 100)).Top(FrontAxle, 9).Body(13)
        .Load(1, LoadAsApplied())
        .Panel("Signal Filtering", "    Filter Width (Q)", Slider(0.5, 10, "Q: %.2f"),
               "Quality Factor of the Notch Filter.\nHigher = Narrower bandwidth (surgical removal).\nLower = Wider bandwidth (affects surrounding frequencies)."),
    SFloat("flatspot_strength", &FfbSettings::flatspot_strength, 1, Between(0, 1))
        .Top(FrontAxle, 10).Body(14)
        .Panel("Signal Filtering", "    Suppression Strength", Slider(0, 1, "%.2f"),
               "How strongly to mute the flatspot vibration.\n1.0 = 100% removal."),
    SBool("static_notch_enabled", &FfbSettings::static_notch_enabled, 0, NoRange())
        .Top(FrontAxle, 11).Body(15)
        .Panel("Signal Filtering", "  Static Noise Filter", Box(),
               "Fixed frequency notch filter to remove hardware resonance or specific noise."),
    SFloat("static_notch_freq", &FfbSettings::static_notch_freq, 11, Between(1, 200))
        .Top(FrontAxle, 12).Body(16)
        .Panel("Signal Filtering", "    Target Frequency", Slider(10, 100, "%.1f Hz"),
               "Center frequency to suppress."),
    SFloat("static_notch_width", &FfbSettings::static_notch_width, 2, Between(0.1, 100))
        .Top(FrontAxle, 13).Body(17).Load(1, LoadAsApplied())
        .Panel("Signal Filtering", "    Filter Width", Slider(0.1, 10, "%.1f Hz"),
               "Bandwidth of the notch filter.\nLarger = Blocks more frequencies around the target."),
    SFloat("yaw_kick_threshold", &FfbSettings::yaw_kick_threshold, 0, Between(0, 100))
        .Top(RearAxle, 14).Body(31)
        .Panel("Rear Axle (Oversteer)", "  Activation Threshold", Slider(0, 10, "%.2f rad/s\xC2\xB2"),
               "Minimum yaw acceleration required to trigger the kick.\nIncrease to filter out road noise and small vibrations."),
    SFloat("unloaded_yaw_gain", &FfbSettings::unloaded_yaw_gain, 0, Between(0, 10)).Effect()
        .Top(RearAxle, 15).Body(32)
        .Panel("Unloaded Yaw Kick (Braking)", "  Gain", PercentNm(0, 1, 5),
               "Strength of the kick when the rear axle is unloaded (braking/lift-off)."),
    SFloat("unloaded_yaw_threshold", &FfbSettings::unloaded_yaw_threshold, 0.2, Between(0, 100))
        .Top(RearAxle, 16).Body(33)
        .Panel("Unloaded Yaw Kick (Braking)", "  Threshold", Slider(0, 2, "%.2f rad/s\xC2\xB2"),
               "Minimum rotation speed to trigger the unloaded kick.\nKeep very low for instant response."),
    SFloat("unloaded_yaw_sens", &FfbSettings::unloaded_yaw_sens, 1, Between(0.1, 100))
        .Top(RearAxle, 17).Body(34)
        .Panel("Unloaded Yaw Kick (Braking)", "  Unload Sens.", Slider(0.1, 5, "%.1fx"),
               "How quickly the effect reaches full strength as rear load drops.\nHigher = Triggers on smaller weight transfers."),
    SFloat("unloaded_yaw_gamma", &FfbSettings::unloaded_yaw_gamma, 0.5, Between(0.1, 4))
        .Top(RearAxle, 18).Body(35)
        .Panel("Unloaded Yaw Kick (Braking)", "  Gamma", Slider(0.1, 2, "%.1f"),
               "Gamma curve for early onset amplification.\n< 1.0 = Boosts small slides.\n1.0 = Linear."),
    SFloat("unloaded_yaw_punch", &FfbSettings::unloaded_yaw_punch, 0.05, Between(0, 1))
        .Top(RearAxle, 19).Body(36)
        .Panel("Unloaded Yaw Kick (Braking)", "  Punch (Jerk)", Slider(0, 0.2, "%.2fx"),
               "Injects Yaw Jerk to overcome wheelbase inertia/stiction.\nCreates a sharp tactile 'snap' at the start of a slide."),
    SFloat("power_yaw_gain", &FfbSettings::power_yaw_gain, 0, Between(0, 10)).Effect().Top(RearAxle, 20).Body(37)
        .Panel("Power Yaw Kick (Acceleration)", "  Gain", PercentNm(0, 1, 5),
               "Strength of the kick when losing traction under throttle."),
    SFloat("power_yaw_threshold", &FfbSettings::power_yaw_threshold, 0.2, Between(0, 100))
        .Top(RearAxle, 21).Body(38)
        .Panel("Power Yaw Kick (Acceleration)", "  Threshold", Slider(0, 2, "%.2f rad/s\xC2\xB2"),
               "Minimum rotation speed to trigger the power kick.\nKeep very low for instant response."),
    SFloat("power_slip_threshold", &FfbSettings::power_slip_threshold, 0.1, Between(0.01, 1))
        .Top(RearAxle, 22).Body(39)
        .Panel("Power Yaw Kick (Acceleration)", "  TC Slip Target", Percent(0.01, 0.5),
               "Traction Control style slip target.\nLower % = Early warning on slight spin.\nHigher % = Allows more slide before kick."),
    SFloat("power_yaw_gamma", &FfbSettings::power_yaw_gamma, 0.5, Between(0.1, 4))
        .Top(RearAxle, 23).Body(40)
        .Panel("Power Yaw Kick (Acceleration)", "  Gamma", Slider(0.1, 2, "%.1f"),
               "Gamma curve for early onset amplification.\n< 1.0 = Boosts small slides.\n1.0 = Linear."),
    SFloat("power_yaw_punch", &FfbSettings::power_yaw_punch, 0.05, Between(0, 1))
        .Top(RearAxle, 24).Body(41)
        .Panel("Power Yaw Kick (Acceleration)", "  Punch (Jerk)", Slider(0, 0.2, "%.2fx"),
               "Injects Yaw Jerk to overcome wheelbase inertia/stiction.\nCreates a sharp tactile 'snap' at the start of a slide."),
    SFloat("speed_gate_lower", &FfbSettings::speed_gate_lower, 1, Between(0, 50)).Top(Advanced, 1).Body(106)
        ,
    SFloat("speed_gate_upper", &FfbSettings::speed_gate_upper, 5, Between(0.1, 50))
        .Top(Advanced, 2).Body(107).Load(1, LoadAsApplied()),
    SFloat("road_fallback_scale", &FfbSettings::road_fallback_scale, 0.05, Between(0, 10))
        .Top(Vibration, 8).Body(85),
    SBool("understeer_affects_sop", &FfbSettings::understeer_affects_sop, 0, NoRange())
        .Top(RearAxle, 30).Body(47).Read(ReadBools(BoolSyntax::Int)),
    SBool("slope_detection_enabled", &FfbSettings::slope_detection_enabled, 0, NoRange())
        .Top(Physics, 5).Body(48).Read(ReadBools(BoolSyntax::OneOnly))
        .Panel("Grip & Slip Angle Estimation", "Enable Slope Detection", Box(),
               "Replaces static 'Optimal Slip Angle' threshold\nwith dynamic derivative monitoring.\n\nWhen enabled:\n• Grip is estimated by tracking the slope of lateral-G vs slip angle\n• Automatically adapts to tire temperature, wear, and conditions\n• 'Optimal Slip Angle' and 'Optimal Slip Ratio' settings are IGNORED\n\nWhen disabled:\n• Uses the static threshold method (default behavior)")
        .Log(10, "Slope Detection"),
    SInt("slope_sg_window", &FfbSettings::slope_sg_window, 15, OddWindow(5, 41))
        .Top(Physics, 6).Body(49).Load(5, LoadAsApplied()),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_sensitivity", &FfbSettings::slope_sensitivity, 0.5, Between(0.1, 100))
        .Top(Physics, 7).Body(50).Load(6, LoadClamp(0.1, 10))
        .Panel("Grip & Slip Angle Estimation", "  Sensitivity", Slider(0.1, 5, "%.1fx"),
               "Multiplier for slope-to-grip conversion.\nHigher = More aggressive grip loss detection.\nLower = Smoother, less pronounced effect.")
        .Log(11, "Slope Sensitivity"),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_smoothing_tau", &FfbSettings::slope_smoothing_tau, 0.04, Between(0.001, 10))
        .Top(Physics, 8).Body(51).Load(7, LoadResetBelow(0.001, 0.04))
        .Panel("Advanced Slope Settings", "  Output Smoothing", Slider(0.005, 0.1, "%.3f s"),
               "Time constant for grip factor smoothing.\nPrevents abrupt FFB changes."),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_alpha_threshold", &FfbSettings::slope_alpha_threshold, 0.02, Between(0.001, 1))
        .Top(Physics, 11).Body(54)
        .Load(8, LoadResetOutside(0.001, 0.1, 0.02, "[Config] Invalid slope_alpha_threshold (%.3f), resetting to 0.02f"))
        .Panel("Advanced Slope Settings", "  Alpha Threshold", Slider(0.001, 0.1, "%.3f"),
               "Confidence threshold for slope detection.\nHigher = Stricter (less noise, potentially slower).")
        .Log(13, "Slope Alpha Threshold"),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_decay_rate", &FfbSettings::slope_decay_rate, 5, Between(0.1, 1000))
        .Top(Physics, 12).Body(55)
        .Load(9, LoadResetOutside(0.1, 20, 5, "[Config] Invalid slope_decay_rate (%.2f), resetting to 5.0f"))
        .Panel("Advanced Slope Settings", "  Decay Rate", Slider(0.5, 20, "%.1f"),
               "How quickly the grip factor recovers after a slide.\nHigher = Faster recovery.")
        .Log(14, "Slope Decay Rate"),
    SBool("slope_confidence_enabled", &FfbSettings::slope_confidence_enabled, 1, NoRange())
        .Top(Physics, 13).Body(56).Read(ReadBools(BoolSyntax::OneOnly))
        .Panel("Advanced Slope Settings", "  Confidence Gate", Box(),
               "Ensures slope changes are statistically significant before applying grip loss."),
    SFloat("slope_min_threshold", &FfbSettings::slope_min_threshold, -0.3, Between(-1000, 0))
        .Top(Physics, 9).Body(52).OlderName("slope_negative_threshold")
        .Panel("Advanced Slope Settings", "  Slope Threshold", Slider(-1, 0, "%.2f"),
               "Slope value below which grip loss begins.\nMore negative = Later detection (safer).")
        .Log(12, "Slope Threshold"),
    SFloat("slope_max_threshold", &FfbSettings::slope_max_threshold, -2, Between(-1000, 0))
        .Top(Physics, 10).Body(53),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_g_slew_limit", &FfbSettings::slope_g_slew_limit, 50, Between(1, 10000))
        .Top(Physics, 14).Body(57).Load(10, LoadClamp(1, 1000)),
    SBool("slope_use_torque", &FfbSettings::slope_use_torque, 1, NoRange()).Top(Physics, 15).Body(58)
        .Read(ReadBools(BoolSyntax::OneOnly)),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_torque_sensitivity", &FfbSettings::slope_torque_sensitivity, 0.5, Between(0.01, 100))
        .Top(Physics, 16).Body(59).Load(10, LoadClamp(0.01, 10)),
    // Checked on load with bounds of its own, other than on Apply (both given).
    SFloat("slope_confidence_max_rate", &FfbSettings::slope_confidence_max_rate, 0.1, AtLeastAlphaThresholdPlus(0.01, 1))
        .Top(Physics, 17).Body(60).Load(11, LoadConfidenceRamp(1, 0.01)),
    SBool("rest_api_fallback_enabled", &FfbSettings::rest_api_fallback_enabled, 0, NoRange())
        .Top(Vibration, 14).Body(96)
        .Panel("General FFB", "Steerlock from REST API", Box(),
               "Enables fallback to the game's REST API for steering range.\nUseful if Shared Memory returns 0 (Soft Lock/UI fix)."),
    SInt("rest_api_port", &FfbSettings::rest_api_port, 6397, Between(1, 65535)).Top(Vibration, 15).Body(97)
        .Load(20, LoadAsApplied()),
    SBool("low_latency", &FfbSettings::low_latency, 0, NoRange()).Top(General, 10).Body(108)
        .Panel("General FFB", "Low Latency", Box(),
               "Brings the game's force to the wheel in about a quarter of the time (half of a step\nafter ~1.2-1.5 ms instead of ~5 ms): each new game frame is computed on the next\nmillisecond and resampled by a shorter filter.\nTrades: the game's data is read every millisecond instead of 400 times a second, and\nthe shaft torque (100Hz) is predicted less between frames: it follows the game's\nsteps more coarsely and can overshoot a step by up to ~4%."),
    // Below 100 (0 aside) the wheel output takes 100.
    SFloat("wheel_update_rate", &FfbSettings::wheel_update_rate, 0, Between(0, 1000)).Top(Advanced, 3).Body(109)
        .Load(1, LoadAsApplied())
        .Panel("Wheel Output", "Wheel Update Rate", Slider(0, 1000, "%.0f/s"),
               "How many force updates a second the wheel gets (the force is still computed 1000 times a second).\n0 = as the wheel's driver takes them: 500 for PID bases, 250 for Logitech G920/G923 Xbox/G PRO,\nthe kernel's tick for G29-class wheels, 125 for Thrustmaster; 1000 on Windows.\nMore than the driver takes makes the wheel lag or lose updates."),
    SBool("wheel_write_gain", &FfbSettings::wheel_write_gain, 0, NoRange()).Top(Advanced, 4).Body(110)
        .Panel("Wheel Output", "Set Wheel Gain to Full", Box(),
               "Sets the wheel's own overall gain (FF_GAIN) to full when Rimtor takes the wheel.\nOff: the wheel keeps the strength limit set with other tools; Master Gain scales Rimtor's force.\nTakes effect the next time the wheel is selected."),
    // Gentle by design: the push is for seeing which way the rim goes, not for feeling the base.
    SFloat("wheel_test_strength", &FfbSettings::wheel_test_strength, 0.2, Between(0.05, 0.5)).Top(Advanced, 5)
        .Body(111).Load(1, LoadAsApplied())
        .Panel("Wheel Output", "Wheel Test Strength", Percent(0.05, 0.5),
               "How hard \"Test wheel\" pushes the rim, in percent of the wheel's full force\n(Master Gain does not apply).\nThe test pushes right for 0.5 s, then left for 0.5 s, and only while you are not driving."),
    }};
}();
// clang-format on

// Special rows:
// * slope_sg_window (OddWindow): the Savitzky-Golay derivative needs an odd window with a
//   centre sample, so the limited value is made odd: 2 -> 5, 6 -> 7, 40 -> 41, 100 -> 41.
// * slope_confidence_max_rate (AtLeastAlphaThresholdPlus): the confidence ramp must end above
//   where it starts, so it is raised to the (already limited) slope_alpha_threshold + 0.01, after
//   its own upper limit. The limiting walk relies on the alpha threshold coming earlier in the
//   table (checked below).

constexpr std::size_t SettingIndex(std::string_view key) {
    // A plain walk from the first row, comparing the whole key with upper and lower case told
    // apart. If two rows had the same key, the first would be found and the second never. It can
    // run at compile time, so a check on the table can use it, for instance to compare the
    // positions of two rows. "gain" gives 0 and "sop" gives 3.
    for (std::size_t n = 0; n < kSettingDefs.size(); ++n)
        if (kSettingDefs[n].key == key) return n;
    // One past the last row means the key was not found, so compare the result with the table size
    // before using it as an index. Only current keys are searched: the older name "smoothing"
    // gives 111, while "sop_smoothing_factor" gives 7. An empty text is no special case and simply
    // matches no named row.
    return kSettingDefs.size();
}
