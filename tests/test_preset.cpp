// Settings table, Preset::Apply / Validate / Equals / UpdateFromEngine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "settings/SettingTable.h"
#include "support/LoggedEngine.h"

namespace {

const SettingDef& Def(const char* key) {
    const SettingDef* d = FindSetting(key);
    EXPECT_NE(d, nullptr) << key;
    return *d;
}

}  // namespace

// The struct's initialisers and the table's defaults are written separately; they must agree,
// and every entry must point at its own member of the right type.
TEST(SettingsTable, DeclarationsAgreeWithTheRecord) {
    const FfbSettings defaults;
    std::set<std::string_view> keys;
    std::set<const void*> members;
    for (const SettingDef& def : kSettingDefs) {
        // insert reports false in second when the key was already there.
        EXPECT_TRUE(keys.insert(def.key).second) << "duplicate key " << def.key;
        // Counts the member pointers that are set. It must be exactly one, and the check is an
        // ASSERT because the address below is taken through whichever pointer is set.
        const int set = (def.f != nullptr) + (def.i != nullptr) + (def.b != nullptr);
        ASSERT_EQ(set, 1) << def.key;
        EXPECT_EQ(def.f != nullptr, def.type == SettingType::Float) << def.key;
        EXPECT_EQ(def.i != nullptr, def.type == SettingType::Int) << def.key;
        // The member's address within this one defaults object identifies it whatever its type, so
        // an entry copied and left pointing at its neighbour's member shows up as a repeated
        // address.
        const void* addr = def.f   ? static_cast<const void*>(&(defaults.*def.f))
                           : def.i ? static_cast<const void*>(&(defaults.*def.i))
                                   : static_cast<const void*>(&(defaults.*def.b));
        EXPECT_TRUE(members.insert(addr).second) << "two keys share a member: " << def.key;
        // The table holds doubles and the struct floats, so a default such as 0.3 differs by about
        // 1e-8 between them and can't be compared exactly.
        EXPECT_NEAR(GetSetting(defaults, def), def.default_value, 1e-6) << def.key;
    }
    // Adding or removing a setting means changing this count as well.
    EXPECT_EQ(kSettingDefs.size(), 111u);
}

// One setting by its key, the value put into a preset and the value expected after limiting.
// Shared by the Apply and the Validate tables.
struct ApplyCase {
    const char* key;
    double given;
    double applied;
};

TEST(PresetApply, LimitsEachSettingToItsRange) {
    // The window size is limited to 5..41 and made odd by going up: 6 gives 7 and 40 gives 41,
    // while 42 is over the limit and gives 41. For the other settings the nearest bound is
    // expected.
    const ApplyCase cases[] = {
        {"understeer", 3.0, 2.0},
        {"understeer", -1.0, 0.0},
        {"understeer", 1.5, 1.5},
        {"gain", -0.5, 0.0},
        {"gain", 7.0, 7.0},  // above the panel's 200 %: only a file's value is held to the panel
        {"gain", 1e23, 10.0},
        {"sop_scale", 0.0, 0.01},
        {"long_load_effect", 12.0, 10.0},
        {"lat_load_transform", 4, 3},
        {"lat_load_transform", -1, 0},
        {"stutter_threshold", 1.0, 1.01},
        {"speed_gate_lower", -2.0, 0.0},
        {"sop_yaw_gain", -1.0, 0.0},
        {"slope_min_threshold", -7.0, -7.0},
        {"slope_min_threshold", -1e30, -1000.0},
        {"torque_source", 5, 1},
        {"bottoming_method", 9, 1},
        {"soft_lock_stiffness", 1e30, 1000.0},
        {"rest_api_port", 99999999, 65535},
        {"rest_api_port", 0, 1},
        {"rest_api_port", -80, 1},
        {"slope_sg_window", 2, 5},
        {"slope_sg_window", 3, 5},
        {"slope_sg_window", 6, 7},
        {"slope_sg_window", 40, 41},
        {"slope_sg_window", 41, 41},
        {"slope_sg_window", 42, 41},
        {"slope_sg_window", 100, 41},
        {"flatspot_strength", 1.5, 1.0},
    };
    for (const ApplyCase& c : cases) {
        // A new preset and engine for each row, so a value limited in one row can't carry over
        // into the next.
        Preset p;
        SetSetting(p, Def(c.key), c.given);
        FFBEngine engine{LoggedEngineServices()};
        p.Apply(engine.SettingsForTest());
        EXPECT_NEAR(GetSetting(engine.Settings(), Def(c.key)), c.applied, 1e-6) << c.key << " given " << c.given;
        // The tolerance grows with the value because a float can't hold 1e23 or 1e30 exactly. For
        // a given 0 it is 0, so the value must be unchanged.
        EXPECT_NEAR(GetSetting(p, Def(c.key)), c.given, std::fabs(c.given) * 1e-6)
            << "Apply changed the preset: " << c.key;
    }
}

TEST(PresetApply, ConfidenceRampEndsAboveTheLimitedThreshold) {
    Preset p;
    p.slope_alpha_threshold = 0.0005f;
    p.slope_confidence_max_rate = 0.0f;
    FFBEngine engine{LoggedEngineServices()};
    p.Apply(engine.SettingsForTest());
    EXPECT_NEAR(engine.SettingsForTest().slope_alpha_threshold, 0.001f, 1e-7);
    // The threshold 0.0005 is first raised to 0.001, and the end of the ramp is then held at least
    // 0.01 above that limited value: 0.001 + 0.01 = 0.011. Taking the unlimited threshold would
    // give 0.0105.
    EXPECT_NEAR(engine.SettingsForTest().slope_confidence_max_rate, 0.011f, 1e-7);

    p.slope_confidence_max_rate = 50.0f;
    p.Apply(engine.SettingsForTest());
    EXPECT_FLOAT_EQ(engine.SettingsForTest().slope_confidence_max_rate, 1.0f);

    // The raise comes after the upper limit: the ramp still ends above where it starts.
    p.slope_alpha_threshold = 1.0f;
    p.Apply(engine.SettingsForTest());
    // The rate is still 50 here: it is cut to 1.0, then raised to the threshold plus 0.01, so 1.01
    // is right although it lies over the upper limit.
    EXPECT_NEAR(engine.SettingsForTest().slope_confidence_max_rate, 1.01f, 1e-6);
}

TEST(PresetApply, RimTargetIsHeldAtOneNewtonMetre) {
    FFBEngine engine{LoggedEngineServices()};
    Preset p;
    p.target_rim_nm = 0.0f;
    p.Apply(engine.SettingsForTest());
    engine.SyncDerived();  // as when the engine takes the new settings
    EXPECT_DOUBLE_EQ(engine.SettingsForTest().target_rim_nm, 1.0);
    EXPECT_DOUBLE_EQ(engine.TargetRimNm(), 1.0);
    // The inverse is kept beside the target, and a target of 0 would have none; holding the target
    // at 1 keeps it finite.
    EXPECT_DOUBLE_EQ(engine.TargetRimNmInv(), 1.0);

    p.target_rim_nm = 8.0f;
    p.Apply(engine.SettingsForTest());
    engine.SyncDerived();
    EXPECT_DOUBLE_EQ(engine.TargetRimNm(), 8.0);
    // 1/8 has an exact binary form, so a strict comparison works.
    EXPECT_DOUBLE_EQ(engine.TargetRimNmInv(), 0.125);
}

// A default preset is applied over an engine whose flag differs from its default. The flag keeps
// the user's choice, so loading a preset can't reverse the direction of the force.
TEST(PresetApply, LeavesInvertForceAlone) {
    FFBEngine engine{LoggedEngineServices()};
    EXPECT_TRUE(engine.SettingsForTest().invert_force);
    engine.SettingsForTest().invert_force = false;
    Preset().Apply(engine.SettingsForTest());
    EXPECT_FALSE(engine.SettingsForTest().invert_force);
}

// Infinity is not treated as a very large number: understeer becomes its default 1.0 and not the
// upper bound 2.0, and slope_min_threshold goes to -0.3 and not to -1000. Finite values, however
// large, are limited instead.
TEST(PresetApply, NonFiniteValueBecomesTheDefault) {
    Preset p;
    p.gain = std::numeric_limits<float>::quiet_NaN();
    p.understeer = std::numeric_limits<float>::infinity();
    p.slope_min_threshold = -std::numeric_limits<float>::infinity();
    FFBEngine engine{LoggedEngineServices()};
    p.Apply(engine.SettingsForTest());
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 1.0f);
    EXPECT_FLOAT_EQ(engine.SettingsForTest().understeer, 1.0f);
    EXPECT_FLOAT_EQ(engine.SettingsForTest().slope_min_threshold, -0.3f);
}

// A preset read from a file is held to what the panel offers where that is narrower than
// Apply; Apply itself leaves a built-in's wider value (sop_yaw_gain 5 of a tuning guide).
TEST(PresetValidate, HoldsToThePanelRangeWhereItIsNarrowerThanApply) {
    // For gain both ranges show: 50 would be cut to 10 by Apply, but Validate brings it down to
    // the panel's 2.
    const ApplyCase cases[] = {
        {"gain", 50.0, 2.0},
        {"min_force", 3.0, 0.2},
        {"soft_lock_stiffness", 99999.0, 100.0},
        {"sop_yaw_gain", 5.0, 1.0},
        {"sop_yaw_gain", -1.0, 0.0},
        {"sop_scale", 0.0, 0.01},           // the panel reaches below Apply: Apply's bound holds
        {"lateral_load_effect", 8.0, 2.0},  // ... and above it
        {"optimal_slip_angle", 0.01, 0.04},
        {"bottoming_method", 5, 1},  // a combo offers its items
        {"torque_source", -3, 0},
        {"rest_api_port", 99999999, 65535},  // no panel row: Apply's bounds
        {"understeer", 3.0, 2.0},
        {"slope_sg_window", 6, 7},
    };
    for (const ApplyCase& c : cases) {
        Preset p;
        SetSetting(p, Def(c.key), c.given);
        FFBEngine engine{LoggedEngineServices()};
        // Apply leaves the preset as it was given, so the value read after the next call is the
        // work of Validate alone.
        p.Apply(engine.SettingsForTest());
        p.Validate();
        EXPECT_NEAR(GetSetting(p, Def(c.key)), c.applied, 1e-6) << c.key << " given " << c.given;
    }
    FFBEngine engine{LoggedEngineServices()};
    Preset guide;
    guide.sop_yaw_gain = 5.0f;
    guide.Apply(engine.SettingsForTest());
    // The same 5 that Validate cuts to 1.0 in the table above passes through Apply unchanged.
    EXPECT_FLOAT_EQ(engine.SettingsForTest().sop_yaw_gain, 5.0f);

    Preset p;
    p.slope_alpha_threshold = 0.0005f;
    p.slope_confidence_max_rate = 0.0f;
    p.Validate();
    // Validate keeps the ramp rule too: 0.001 + 0.01.
    EXPECT_NEAR(p.slope_confidence_max_rate, 0.011f, 1e-7);
}

TEST(PresetEquals, ComparesEverySettingAndNothingElse) {
    struct Case {
        const char* key;
        double a, b;
        bool equal;
    };
    // Floats count as equal within a small tolerance: 0.00009 apart is equal, 0.0002 is not. It
    // absorbs rounding from text, while a port one higher or a flipped switch is a difference.
    const Case cases[] = {
        {"gain", 1.0, 1.00005, true},
        {"gain", 1.0, 1.0002, false},
        {"slope_max_threshold", -2.0, -2.00009, true},
        {"rest_api_port", 6397, 6398, false},
        {"slope_sg_window", 15, 17, false},
        {"abs_pulse_enabled", 0, 1, false},
        {"rest_api_port", 6397, 6397, true},
    };
    for (const Case& c : cases) {
        Preset x, y;
        SetSetting(x, Def(c.key), c.a);
        SetSetting(y, Def(c.key), c.b);
        EXPECT_EQ(x.Equals(y), c.equal) << c.key << " " << c.a << " vs " << c.b;
        EXPECT_EQ(y.Equals(x), c.equal) << c.key;
    }

    // Every setting takes part: changing any single one is noticed.
    for (const SettingDef& def : kSettingDefs) {
        Preset x, y;
        // A switch is flipped and a number raised by 1, far beyond the tolerance. The new value
        // may lie outside the setting's range, since neither SetSetting nor Equals limits it.
        SetSetting(y, def, def.type == SettingType::Bool ? 1.0 - def.default_value : def.default_value + 1.0);
        EXPECT_FALSE(x.Equals(y)) << def.key;
    }

    Preset named("Mine", true);
    named.app_version = "0.6.0";
    // The name, the built-in flag and the version all differ here, and none of them counts.
    EXPECT_TRUE(named.Equals(Preset()));
}

TEST(PresetUpdateFromEngine, CopiesUnlimitedValuesAndStampsTheVersion) {
    FFBEngine engine{LoggedEngineServices()};
    engine.SettingsForTest().understeer = 1.7f;
    engine.SettingsForTest().speed_gate_lower = -1.0f;  // a direct edit outside the Apply range is kept as is
    engine.SettingsForTest().slope_sg_window = 9;
    engine.SettingsForTest().abs_pulse_enabled = true;

    Preset p("Track day", false);
    p.app_version = "0.6.1";
    p.UpdateFromEngine(engine.Settings());
    // The old version is replaced, because the values now come from the running program; the name
    // and the built-in flag stay. The literal has to follow the version that UpdateFromEngine
    // stamps.
    EXPECT_EQ(p.app_version, "0.7.197");
    EXPECT_EQ(p.name, "Track day");
    EXPECT_FALSE(p.is_builtin);
    EXPECT_FLOAT_EQ(p.speed_gate_lower, -1.0f);

    Preset fromEngine;
    fromEngine.UpdateFromEngine(engine.Settings());
    // One is called "Track day" and the other has the default name, so this compares the copied
    // settings alone.
    EXPECT_TRUE(p.Equals(fromEngine));
    p.understeer = 1.0f;
    EXPECT_FALSE(p.Equals(fromEngine));
}

TEST(PresetConstruction, StartsAtTheDefaults) {
    const Preset p;
    EXPECT_EQ(p.name, "Unnamed");
    EXPECT_FALSE(p.is_builtin);
    EXPECT_EQ(p.app_version, "0.7.197");

    FFBEngine engine{LoggedEngineServices()};
    Preset fromEngine;
    fromEngine.UpdateFromEngine(engine.Settings());
    // A new engine and a new preset start from equal settings, so copying one into the other
    // changes nothing.
    EXPECT_TRUE(fromEngine.Equals(p));
    // Checked apart, because Equals does not cover this flag.
    EXPECT_TRUE(engine.SettingsForTest().invert_force);
}
