// Compile-time checks that keep the settings table whole: a setting missing from it, a place
// given twice or a default outside its own range stops the build instead of a file or the panel
// going wrong at run time.
#include "settings/SettingTable.h"

namespace {

// The number of members of an aggregate: the most values it can be brace-initialised from.
struct AnyValue {
    // Converts to whatever type the position asks for, so one AnyValue can stand in for a float,
    // an int or a bool member alike.
    template <typename T>
    constexpr operator T() const {
        return T{};
    }
};
// Adds one AnyValue at a time until the braces no longer compile. For a struct of two floats, one
// and two values are accepted and three are not, so the result is 2. T has to be an aggregate; an
// array member would count once per element.
template <typename T, typename... Given>
constexpr std::size_t MemberCount(Given... given) {
    if constexpr (requires { T{given..., AnyValue{}}; })
        return MemberCount<T>(given..., AnyValue{});
    else
        return sizeof...(Given);
}
// This compares counts only. EachRowHasItsOwnMember adds that no two rows share a member, and the
// two together prove that no member is left without a row.
static_assert(MemberCount<FfbSettings>() == kSettingCount, "every member of FfbSettings needs its row");

constexpr bool EachRowHasItsOwnMember() {
    for (std::size_t n = 0; n < kSettingCount; ++n) {
        const SettingDef& a = kSettingDefs[n];
        // Each comparison adds 0 or 1, so the sum is the number of member pointers set.
        const int set = (a.f != nullptr) + (a.i != nullptr) + (a.b != nullptr);
        if (set != 1) return false;
        // With exactly one pointer set, tying f to Float and i to Int leaves b for Bool, which
        // therefore needs no line of its own.
        if ((a.f != nullptr) != (a.type == SettingType::Float)) return false;
        if ((a.i != nullptr) != (a.type == SettingType::Int)) return false;
        for (std::size_t m = n + 1; m < kSettingCount; ++m) {
            const SettingDef& b = kSettingDefs[m];
            if (a.key == b.key) return false;
            // The null tests matter: two Int rows both have a null f, and null member pointers
            // compare equal.
            if ((a.f && a.f == b.f) || (a.i && a.i == b.i) || (a.b && a.b == b.b)) return false;
        }
    }
    return true;
}
static_assert(EachRowHasItsOwnMember(), "each row names its own member and key, of its own type");

// Picks the member by whichever pointer is set, and falls through to b, so it relies on each row
// having exactly one.
constexpr double ValueIn(const FfbSettings& s, const SettingDef& d) {
    if (d.f) return static_cast<double>(s.*d.f);
    if (d.i) return static_cast<double>(s.*d.i);
    return (s.*d.b) ? 1.0 : 0.0;
}

constexpr bool InRange(double v, const SettingRange& r) {
    switch (r.kind) {
        case RangeKind::None: return true;
        case RangeKind::Between: return v >= r.lo && v <= r.hi;
        // The remainder is 1 only for positive odd values: 15 passes, 14 gives 0 and -3 gives -1.
        case RangeKind::OddWindow: return v >= r.lo && v <= r.hi && static_cast<long long>(v) % 2 == 1;
        case RangeKind::AtLeastAlphaThresholdPlus:
            // The sum is rounded to float because v comes from a float member. A float 0.03 is
            // stored as about 0.0299999993 and would fail against a double sum of 0.03 although
            // the two are meant to be equal.
            return v <= r.hi && v >= static_cast<double>(static_cast<float>(
                                         kSettingDefs[SettingIndex("slope_alpha_threshold")].default_value + r.lo));
    }
    return false;
}

// A check after loading leaves a default as it is.
constexpr bool PassesLoadCheck(double v, const SettingDef& d) {
    const LoadRule& r = d.load;
    switch (r.check) {
        case LoadCheck::None: return true;
        case LoadCheck::ApplyRange: return InRange(v, d.apply_range);
        // Both checks keep a value inside [lo, hi] and differ only in what they do outside it, so
        // a default has one condition to meet.
        case LoadCheck::Clamp:
        case LoadCheck::ResetOutside: return v >= r.lo && v <= r.hi;
        case LoadCheck::ResetBelow: return v >= r.lo;
        case LoadCheck::ConfidenceRamp: return v <= r.hi;
    }
    return false;
}

constexpr bool DefaultsAgreeAndFitTheirRanges() {
    // Value-initialising the record runs its member initialisers, which gives the defaults a fresh
    // FfbSettings holds.
    constexpr FfbSettings record{};
    for (const SettingDef& d : kSettingDefs) {
        const double v = ValueIn(record, d);
        // The record's initialiser and the row's default, compared at the member's precision.
        const double declared = d.f ? static_cast<double>(static_cast<float>(d.default_value)) : d.default_value;
        // An int member is compared as a double, so a row default with a fraction, such as 15.5,
        // can never match.
        if (v != declared) return false;
        // The loaded range can be narrower than the Apply range, since the panel's limits cut into
        // it. A default has to survive CopyLimited unchanged in either mode.
        if (!InRange(v, d.apply_range) || !InRange(v, LoadedRange(d))) return false;
        if (!PassesLoadCheck(v, d)) return false;
        if (d.type == SettingType::Bool && v != 0.0 && v != 1.0) return false;
    }
    return true;
}
static_assert(DefaultsAgreeAndFitTheirRanges(),
              "a default differs from the record's initialiser or lies outside its own ranges");

// Every number is limited on both sides, by finite bounds in order, on Apply and as loaded: a file
// holding 1e30 or 99999999 ends at a bound, never at the force computation.
constexpr bool Finite(double x) { return x == x && x > -1e300 && x < 1e300; }
constexpr bool Bounded(const SettingRange& r, SettingType type) {
    // CopyLimited copies bools without looking at a range, so a range on one would have no effect
    // there.
    if (type == SettingType::Bool) return r.kind == RangeKind::None;
    if (r.kind == RangeKind::None) return false;
    // The order test also catches a panel that does not overlap the Apply range: Apply [0, 1] with
    // a slider from 2 to 3 makes LoadedRange return lo 2 and hi 1.
    return Finite(r.lo) && Finite(r.hi) && r.lo <= r.hi;
}
constexpr bool EveryNumberIsBounded() {
    for (const SettingDef& d : kSettingDefs)
        if (!Bounded(d.apply_range, d.type) || !Bounded(LoadedRange(d), d.type)) return false;
    return true;
}
static_assert(EveryNumberIsBounded(), "every number needs finite lower and upper bounds on Apply and as loaded");

// Places 1..n, each once, for the rows a predicate selects.
template <typename Place>
constexpr bool PlacesAreOneToN(Place place) {
    // Rows with a place of 0 or less are left out, and n is the number that remain. Places 1, 2, 2
    // fail because 2 is seen twice, and 1, 2, 4 fail because 3 is never seen. No selected rows at
    // all passes.
    int count = 0;
    for (const SettingDef& d : kSettingDefs)
        if (place(d) > 0) ++count;
    for (int want = 1; want <= count; ++want) {
        int seen = 0;
        for (const SettingDef& d : kSettingDefs)
            if (place(d) == want) ++seen;
        if (seen != 1) return false;
    }
    return true;
}

constexpr bool TopPlacesComplete() {
    for (std::size_t g = 0; g < kIniGroupCount; ++g) {
        const auto group = static_cast<IniGroupId>(g);
        // Numbering restarts in each group, so rows of other groups report 0 and drop out of the
        // count.
        if (!PlacesAreOneToN([group](const SettingDef& d) { return d.ini_group == group ? d.top_place : 0; }))
            return false;
    }
    // PlacesAreOneToN ignores unplaced rows, so a row that never called Top, with its place still
    // 0, has to be caught here.
    for (const SettingDef& d : kSettingDefs)
        if (d.top_place <= 0) return false;
    return true;
}
static_assert(TopPlacesComplete(), "every setting has one place in its top-section group, 1..n");

constexpr bool BodyPlacesComplete() {
    // Once every row is known to have a positive place, the count below equals kSettingCount and
    // the places must fill 1 to kSettingCount.
    for (const SettingDef& d : kSettingDefs)
        if (d.body_place <= 0 || d.body_place > static_cast<int>(kSettingCount)) return false;
    return PlacesAreOneToN([](const SettingDef& d) { return d.body_place; });
}
static_assert(BodyPlacesComplete(), "every setting has one place in a preset body, 1..n");

// Place 0 is allowed here, unlike in the two checks above, because a setting need not be logged;
// it must then have no name either.
constexpr bool LogLinesComplete() {
    for (const SettingDef& d : kSettingDefs)
        if ((d.log_place > 0) != !d.log_name.empty()) return false;
    return PlacesAreOneToN([](const SettingDef& d) { return d.log_place; });
}
static_assert(LogLinesComplete(), "log header lines are numbered 1..n and each has a name");

// Comparing the pointers would compare addresses, and equal literals need not share one.
constexpr bool SameText(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }

// The items are judged by their count: a sanitizer build cannot compare the address of a global
// with null at compile time.
constexpr bool WidgetFitsType(const PanelLook& p, SettingType type) {
    switch (type) {
        // LoadedRange uses min and max as bounds, so a slider needs a real span.
        case SettingType::Float: return p.item_count == 0 && p.min < p.max;
        // Item positions are the values: two items stand for 0 and 1, and LoadedRange takes
        // item_count - 1 as the upper bound.
        case SettingType::Int: return p.item_count >= 2;
        case SettingType::Bool: return p.item_count == 0 && p.min == 0.0f && p.max == 0.0f;
    }
    return true;
}

constexpr bool LabelUniqueInSectionFrom(std::size_t n) {
    const PanelLook& p = kSettingDefs[n].panel;
    // Looking only at later rows is enough, because the caller runs this for each labelled row and
    // so meets every pair once.
    for (std::size_t m = n + 1; m < kSettingCount; ++m) {
        const PanelLook& q = kSettingDefs[m].panel;
        if (SameText(p.section, q.section) && SameText(p.label, q.label)) return false;
    }
    return true;
}

constexpr bool PanelRowsFitTheirSettings() {
    for (std::size_t n = 0; n < kSettingCount; ++n) {
        const PanelLook& p = kSettingDefs[n].panel;
        // An empty label means no panel row, and LoadedRange then ignores the panel too, so the
        // widget fields are not examined.
        if (p.label[0] == '\0') {
            if (!p.tooltip.empty()) return false;
            continue;
        }
        if (p.section[0] == '\0') return false;
        if (!WidgetFitsType(p, kSettingDefs[n].type) || !LabelUniqueInSectionFrom(n)) return false;
    }
    return true;
}
static_assert(PanelRowsFitTheirSettings(),
              "panel rows: a widget that fits the type, a section, and labels unique within their section");

// An effect turns off at 0: a float whose Apply range holds 0, or a switch.
constexpr bool EffectRowsTurnOffAtZero() {
    for (const SettingDef& d : kSettingDefs) {
        if (!d.effect) continue;
        if (d.type == SettingType::Int) return false;
        // TurnEffectsOff stores 0 without limiting it. If the range began at 0.5, the next
        // CopyLimited would raise the effect back to 0.5.
        if (d.type == SettingType::Float &&
            !(d.apply_range.kind == RangeKind::Between && d.apply_range.lo <= 0.0 && d.apply_range.hi >= 0.0))
            return false;
    }
    return true;
}
static_assert(EffectRowsTurnOffAtZero(), "an effect row is a switch or a float whose range holds 0 (off)");

constexpr bool ReadRulesFit() {
    for (const SettingDef& d : kSettingDefs) {
        if (d.read.bools != BoolSyntax::Plain && d.type != SettingType::Bool) return false;
        if (d.read.older_name.empty()) continue;
        // An index below kSettingCount means the name was found as a current key, and one line in
        // a file could then mean two settings.
        if (SettingIndex(d.read.older_name) < kSettingCount) return false;
        for (const SettingDef& e : kSettingDefs)
            if (&e != &d && e.read.older_name == d.read.older_name) return false;
    }
    return true;
}
static_assert(ReadRulesFit(), "bool syntaxes only on bools; an older name is no current key and names one setting");

constexpr bool LoadStepsValid() {
    for (const SettingDef& d : kSettingDefs) {
        // Load takes the step and the rule separately, so a row could be given one without the
        // other.
        if ((d.load.step == 0) != (d.load.check == LoadCheck::None)) return false;
        if (d.load.step < 0 || d.load.step > 21) return false;
    }
    return true;
}
static_assert(LoadStepsValid(), "a load check has a step, and a step a check");

// CopyLimited walks the table in order and reads the threshold from dst. In the opposite order the
// ramp would be limited against whatever dst held before.
static_assert(SettingIndex("slope_alpha_threshold") < SettingIndex("slope_confidence_max_rate"),
              "the confidence ramp's lower bound must be limited before its upper end");

}  // namespace
