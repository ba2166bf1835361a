// Reading config.ini: key rules, parse errors, the checks that follow a load, migrations,
// static loads and hostile files.
#include <cmath>
#include <random>
#include <set>

#include "ConfigTestSupport.h"
#include "config/KeyRules.h"
#include "config/LoadChecks.h"
#include "settings/SettingTable.h"

namespace {

using namespace config_test;

// Reads a setting by its config.ini key through the settings table. An unknown key is reported and
// gives NAN, which compares unequal to everything, so the caller's comparison fails as well.
// EXPECT is used because ASSERT cannot return from a function that has a result.
double Setting(const FFBEngine& e, const char* key) {
    const SettingDef* def = FindSetting(key);
    EXPECT_NE(def, nullptr) << key;
    return def ? GetSetting(e.Settings(), *def) : NAN;
}

// Adds nothing to the shared fixture and only gives these tests their own suite name. GoogleTest
// builds a new fixture for each test, so values set in one do not reach the next.
class ConfigLoad : public ConfigTest {};

// Covers how one line becomes a value: exact key match, boolean spelling, old key names, sections,
// then the limits. Some values pass several steps: understeer=300 is read as a percentage, 3.0,
// and then held to 2.
TEST_F(ConfigLoad, KeyRulesAndValueSyntax) {
    struct Case {
        // May hold several lines, for rows where a version or a section header has to come before
        // the key.
        const char* text;  // the whole file
        // The setting to look at afterwards, which differs from the key in the text where an old
        // name is read into a newer setting, as with dynamic_weight_gain and long_load_effect.
        const char* key;
        double expected;
    };
    // The slope_sg_window rows show a window kept odd and between 5 and 41: 8 becomes 9, 2 becomes
    // 5, 99 becomes 41, and 1.9 is cut to 1 before it is raised to 5.
    const Case cases[] = {
        {"gain=0.5", "gain", 0.5},
        {"gain = 0.5", "gain", 1.0},  // key "gain " is no setting
        {"gain=0.5abc", "gain", 0.5},
        {"lockup_enabled=true", "lockup_enabled", 1},
        {"lockup_enabled=1", "lockup_enabled", 1},
        {"lockup_enabled=TRUE", "lockup_enabled", 0},
        {"slope_use_torque=true", "slope_use_torque", 0},  // "1" only
        {"slope_detection_enabled=1", "slope_detection_enabled", 1},
        {"abs_pulse_enabled=true", "abs_pulse_enabled", 1},  // plain bool in the top section
        {"understeer_affects_sop=2", "understeer_affects_sop", 1},
        {"understeer=50", "understeer", 0.5},  // a percentage from older versions
        {"understeer=300", "understeer", 2},
        {"understeer=1.5", "understeer", 1.5},
        {"understeer=-1", "understeer", 0},
        {"gyro_gain=5", "gyro_gain", 1},
        {"lat_load_transform=7", "lat_load_transform", 3},
        {"long_load_transform=-2", "long_load_transform", 0},
        {"slope_sg_window=8", "slope_sg_window", 9},
        {"slope_sg_window=2", "slope_sg_window", 5},
        {"slope_sg_window=99", "slope_sg_window", 41},
        {"slope_sg_window=1.9", "slope_sg_window", 5},  // reads 1
        {"torque_source=5", "torque_source", 1},
        {"dynamic_weight_gain=2", "long_load_effect", 2},
        {"dynamic_weight_smoothing=0.3", "long_load_smoothing", 0.3},
        {"slope_negative_threshold=-0.5", "slope_min_threshold", -0.5},
        {"max_load_factor=2.5", "texture_load_cap", 2.5},
        {"tactile_gain=1.5", "vibration_gain", 1.5},
        {"ini_version=0.7.150\nsmoothing=0.3", "sop_smoothing_factor", 0.3},
        {"[Whatever]\ngain=0.4", "gain", 0.4},  // unknown headers are top section
        {"[Preset:X]\ngain=0.4", "gain", 1.0},  // preset sections are not live settings
        {"[Presets]\ngain=0.4", "gain", 1.0},
        {"[Presets]\n[General]\ngain=0.4", "gain", 0.4},
        {"\xEF\xBB\xBFgain=0.5\r\n", "gain", 0.5},  // BOM and CRLF from a Windows editor
        {"; gain=0.5\n  \n\t", "gain", 1.0},
        {"rest_api_port=0", "rest_api_port", 1},
        {"lockup_gain=5", "lockup_gain", 3},
        {"sop_yaw_gain=5", "sop_yaw_gain", 1},
        {"brake_load_cap=81", "brake_load_cap", 10},
        {"scrub_drag_gain=3", "scrub_drag_gain", 1},
        {"stutter_threshold=1", "stutter_threshold", 1.1f},            // the panel's limit
        {"slope_smoothing_tau=0.0001", "slope_smoothing_tau", 0.04f},  // the default, not the bound
        {"slope_confidence_max_rate=5", "slope_confidence_max_rate", 1},
        {"slope_confidence_max_rate=0", "slope_confidence_max_rate", 0.03f},
        // Checks narrower than the Apply ranges, each from its setting's row.
        {"oversteer_boost=9", "oversteer_boost", 4},
        {"lockup_rear_boost=0.5", "lockup_rear_boost", 1},
        {"steering_shaft_gain=3", "steering_shaft_gain", 2},
        {"ingame_ffb_gain=3", "ingame_ffb_gain", 2},
        {"slide_gain=3", "slide_gain", 2},
        {"road_gain=3", "road_gain", 2},
        {"spin_gain=3", "spin_gain", 2},
        {"rear_align_effect=3", "rear_align_effect", 2},
        {"slope_sensitivity=50", "slope_sensitivity", 5},  // its own check, then the panel's limit
        {"slope_g_slew_limit=5000", "slope_g_slew_limit", 1000},
        {"slope_torque_sensitivity=50", "slope_torque_sensitivity", 10},
        // Checks that are the Apply range.
        {"kerb_strike_rejection=2", "kerb_strike_rejection", 1},
        {"safety_gain_reduction=2", "safety_gain_reduction", 1},
        {"notch_q=0", "notch_q", 0.5f},  // the panel's limit
        // Settings the panel offers less of than Apply: held to the panel's limit.
        {"gain=50", "gain", 2},
        {"min_force=3", "min_force", 0.2f},
        {"soft_lock_stiffness=99999", "soft_lock_stiffness", 100},
        {"bottoming_method=7", "bottoming_method", 1},
        // Within Apply's old open ranges but absurd: every setting has a finite upper bound.
        {"gain=1e23", "gain", 2},
        {"wheelbase_max_nm=1e30", "wheelbase_max_nm", 50},
        {"slide_freq=1e30", "slide_freq", 5},
        {"rest_api_port=99999999", "rest_api_port", 65535},
        {"grip_smoothing_fast=1e30", "grip_smoothing_fast", 1},  // no panel row: Apply's bound
        {"wheelbase_max_nm=0", "wheelbase_max_nm", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A load leaves unmentioned settings alone, so without the reset the second row, which
        // expects gain to stay 1.0, would still see the 0.5 of the first.
        ResetEngine();
        LoadText(c.text);
        // Settings held as float miss the decimal slightly: 0.3 is stored about 0.00000001 too
        // high, so an exact comparison with the double would fail.
        EXPECT_NEAR(Setting(engine, c.key), c.expected, 1e-6);
    }
}

// A load lays the file over the current settings and does not start from defaults, which is why
// the values set here must come through unchanged.
TEST_F(ConfigLoad, UnmentionedSettingsKeepTheirValues) {
    engine.SettingsForTest().sop = 1.2f;
    engine.SettingsForTest().invert_force = false;
    LoadText("gain=0.5\n");
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.5f);
    EXPECT_FLOAT_EQ(engine.SettingsForTest().sop, 1.2f);
    EXPECT_FALSE(engine.SettingsForTest().invert_force);
    // The file has no ini_version, but that alone asks for no rewrite. The tests of the migrations
    // below show what does.
    EXPECT_FALSE(config.SaveRequested());
}

// Window, device and log values go into the config object, while force settings in the same file
// go to the engine. The last line of the text, invert_force, shows both kinds can be mixed.
TEST_F(ConfigLoad, ApplicationSettings) {
    // Set beforehand so that an ignored empty value can be told from one that overwrote the field.
    config.last_device_guid = "{kept}";
    LoadText(
        "always_on_top=0\nlast_device_guid=\nlast_preset_name=T300 v0.7.164\nwin_pos_x=-20\n"
        "win_pos_y=30\nwin_w_small=640\nwin_h_small=700\nwin_w_large=1600\nwin_h_large=900\n"
        "show_graphs=1\nauto_start_logging=true\nlog_path=/var/tmp/rimtor logs/\ninvert_force=0\n");
    EXPECT_FALSE(config.always_on_top);
    EXPECT_EQ(config.last_device_guid, "{kept}");  // an empty value changes nothing
    EXPECT_EQ(config.last_preset_name, "T300 v0.7.164");
    // Negative positions are valid, since a window can sit on a monitor left of the main one, so
    // the sign must not be limited away.
    EXPECT_EQ(config.win_pos_x, -20);
    EXPECT_EQ(config.win_pos_y, 30);
    EXPECT_EQ(config.win_w_small, 640);
    EXPECT_EQ(config.win_h_small, 700);
    EXPECT_EQ(config.win_w_large, 1600);
    EXPECT_EQ(config.win_h_large, 900);
    EXPECT_TRUE(config.show_graphs);
    EXPECT_TRUE(config.auto_start_logging);
    // The value runs to the end of the line, with its inner space and the closing slash kept.
    EXPECT_EQ(config.log_path, "/var/tmp/rimtor logs/");
    EXPECT_FALSE(engine.SettingsForTest().invert_force);
}

// A bad value must cost no more than its own line, so each one is loaded between two good lines
// that both have to take effect.
TEST_F(ConfigLoad, ParseErrorAbandonsOnlyItsLine) {
    struct Case {
        const char* line;
        const char* key;  // setting that must keep its value
    };
    // nan and inf are spellings that number parsers commonly accept, so they need a refusal of
    // their own. 1e39 is above the largest float, about 3.4e38, and 99999999999 does not fit a
    // 32-bit int.
    const Case cases[] = {
        {"gain=abc", "gain"},
        {"gain=nan", "gain"},
        {"gain=inf", "gain"},
        {"gain=1e39", "gain"},
        {"slope_sg_window=x", "slope_sg_window"},
        {"slope_sg_window=99999999999", "slope_sg_window"},
        {"understeer_affects_sop=yes", "understeer_affects_sop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetEngine();
        // Taken after the reset and before the load, so the check below compares with the value
        // the bad line would have replaced.
        const double before = Setting(engine, c.key);
        // Moves the mark to the present end of the log, so that the messages of earlier rows are
        // not taken for this one's.
        logOffset = ReadFile(logFile).size();
        LoadText(std::string("sop=0.5\n") + c.line + "\nspin_gain=0.25\n");
        // Compared exactly, because a refused line must not touch the setting at all, not even to
        // limit it.
        EXPECT_EQ(Setting(engine, c.key), before);
        EXPECT_FLOAT_EQ(engine.SettingsForTest().sop, 0.5f);         // before the bad line
        EXPECT_FLOAT_EQ(engine.SettingsForTest().spin_gain, 0.25f);  // after it
        EXPECT_NE(Messages().find(std::string("[Config] Error parsing line: ") + c.line), std::string::npos);
    }

    LoadText("invert_force=true\nwin_pos_x=left\n");
    // The value is true whether or not the line was taken, so the error message checked below is
    // what shows that this key refuses the word "true".
    EXPECT_TRUE(engine.SettingsForTest().invert_force);
    // 100 is the value the config object started with, so the unreadable position left it alone.
    EXPECT_EQ(config.win_pos_x, 100);
    EXPECT_NE(Messages().find("[Config] Error parsing line: invert_force=true"), std::string::npos);
    EXPECT_NE(Messages().find("[Config] Error parsing line: win_pos_x=left"), std::string::npos);
}

// Follows the list a user is shown after a load. Every key in the expected list was either changed
// by a limit or could not be read.
TEST_F(ConfigLoad, CorrectionsListEachChangedOrUnreadableSettingOnce) {
    ResetEngine();
    // sop=1000 appears twice in the top section and once in a preset, yet must give a single
    // entry.
    LoadText(
        "understeer=-5\nsop=1000\ngain=abc\nspin_gain=0.25\ntorque_source=1\nsop=1000\n"
        "invert_force=true\nslope_detection_enabled=1\n[Preset:P]\nsop=1000\n");
    std::vector<std::string> listed;
    for (const LoadCorrection& c : config.LoadCorrections()) listed.push_back(Config::DescribeCorrection(c));
    // Values taken as written (spin_gain, torque_source, the booleans) and preset sections are
    // not listed; a key given twice is listed once.
    const std::vector<std::string> expected = {"understeer=-5 -> 0", "gain=abc (not a number; kept 1)",
                                               "sop=1000 -> 2"};
    // The order is part of the comparison and is not that of the file: sop stands before gain
    // there, but its correction is listed after gain's parse error.
    EXPECT_EQ(listed, expected);

    LoadText("understeer=0.5\n");
    EXPECT_TRUE(config.LoadCorrections().empty()) << "a new load starts a new list";
}

// The window's scale: a typo or a broken number keeps a usable window and says what it did;
// a chosen scale survives a save and a load.
TEST_F(ConfigLoad, UiScaleIsLimitedListedAndKeptAcrossASave) {
    // Zero means that no scale was chosen, so it is taken as written, while 0.1 and -2 are raised
    // to the lower limit of 0.5.
    struct Case {
        const char* value;
        float expected;
        const char* listed;  // the corrections notice; empty: taken as written
    };
    const Case cases[] = {
        {"1.5", 1.5f, ""},
        {"0", Config::kUiScaleUnset, ""},  // not chosen: the window takes the desktop's
        {"1e9", 3.0f, "ui_scale=1e9 -> 3"},
        {"0.1", 0.5f, "ui_scale=0.1 -> 0.5"},
        {"-2", 0.5f, "ui_scale=-2 -> 0.5"},
        {"nan", Config::kUiScaleUnset, "ui_scale=nan (not a number; kept the desktop's)"},
        {"inf", Config::kUiScaleUnset, "ui_scale=inf (not a number; kept the desktop's)"},
        {"big", Config::kUiScaleUnset, "ui_scale=big (not a number; kept the desktop's)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The scale belongs to the config object, not to the engine settings, so it is put back by
        // hand. Otherwise the nan row would start from the 0.5 left by the row before it.
        config.ui_scale = Config::kUiScaleUnset;
        LoadText(std::string("gain=0.75\nui_scale=") + c.value + "\nsop=1.25\n");
        EXPECT_FLOAT_EQ(config.ui_scale, c.expected);
        EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.75f) << "the lines around it are read";
        EXPECT_FLOAT_EQ(engine.SettingsForTest().sop, 1.25f);
        std::vector<std::string> listed;
        for (const LoadCorrection& k : config.LoadCorrections()) listed.push_back(Config::DescribeCorrection(k));
        // An empty text stands for an empty list, so a row taken as written fails if anything is
        // listed, including the gain and sop lines around it.
        EXPECT_EQ(listed, *c.listed ? std::vector<std::string>{c.listed} : std::vector<std::string>{});
    }
    // The log mark is not moved in this test, so the message from the 1e9 row can still be found
    // after the loop.
    EXPECT_NE(Messages().find("[Config] Invalid ui_scale (1e9), limited to 3"), std::string::npos);

    config.ui_scale = 1.75f;
    ASSERT_TRUE(config.Save(engine.Settings()));
    // The line breaks on both sides pin the whole line, so 1.750000 or a longer key ending in
    // ui_scale would not match.
    EXPECT_NE(ReadFile("config.ini").find("\nui_scale=1.75\n"), std::string::npos);
    // Cleared between the save and the load, so that 1.75 can only have come back from the file.
    config.ui_scale = Config::kUiScaleUnset;
    config.Load(engine.SettingsForTest());
    EXPECT_FLOAT_EQ(config.ui_scale, 1.75f);
}

// Pins the exact log wording together with the value. The message tells what the first check did,
// and a later limit can still move the result: lockup_gamma=9 is reported as clamped to at most
// 4.0 but ends at 3.
TEST_F(ConfigLoad, ChecksWithTheirMessages) {
    struct Case {
        const char* line;
        // Not always the key on the line: slope_sensitivity=1 is judged by the slope_max_threshold
        // it is migrated into.
        const char* key;
        double expected;
        const char* message;
    };
    // In the swap row the file gives min -3 and max -1. The rule wants min above max, so the two
    // change places and min ends at -1.
    const Case cases[] = {
        {"optimal_slip_angle=0.001", "optimal_slip_angle", 0.1f,
         "[Config] Invalid optimal_slip_angle (0.00), resetting to default 0.10"},
        {"optimal_slip_ratio=-1", "optimal_slip_ratio", 0.12f,
         "[Config] Invalid optimal_slip_ratio (-1.00), resetting to default 0.12"},
        {"slope_alpha_threshold=0.5", "slope_alpha_threshold", 0.02f,
         "[Config] Invalid slope_alpha_threshold (0.500), resetting to 0.02f"},
        {"slope_decay_rate=50", "slope_decay_rate", 5, "[Config] Invalid slope_decay_rate (50.00), resetting to 5.0f"},
        {"lockup_gamma=9", "lockup_gamma", 3,
         "[Config] Invalid lockup_gamma (9.00), clamping to range [0.1, 4.0]"},  // then the panel's 3
        {"lockup_prediction_sens=5", "lockup_prediction_sens", 10,
         "[Config] Invalid lockup_prediction_sens (5.00), clamping to range [10.0, 100.0]"},
        {"lockup_bump_reject=0.01", "lockup_bump_reject", 0.1f,
         "[Config] Invalid lockup_bump_reject (0.01), clamping to range [0.1, 5.0]"},
        {"abs_gain=20", "abs_gain", 10, "[Config] Invalid abs_gain (20.00), clamping to range [0.0, 10.0]"},
        {"slope_min_threshold=-3\nslope_max_threshold=-1", "slope_min_threshold", -1,
         "[Config] Swapped slope thresholds (min should be > max)"},
        {"slope_sensitivity=1", "slope_max_threshold", -8.3f,
         "[Config] Migrated slope_sensitivity 1.00 to max_threshold -8.30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetEngine();
        logOffset = ReadFile(logFile).size();
        LoadText(c.line);
        EXPECT_NEAR(Setting(engine, c.key), c.expected, 1e-6);
        EXPECT_NE(Messages().find(c.message), std::string::npos) << Messages();
    }

    // The default sensitivity is no older file: nothing migrates.
    ResetEngine();
    // The last row of the table logs the very migration message whose absence is checked below, so
    // the mark must move past it first.
    logOffset = ReadFile(logFile).size();
    LoadText("slope_sensitivity=0.5\n");
    EXPECT_FLOAT_EQ(engine.SettingsForTest().slope_max_threshold, -2.0f);
    EXPECT_EQ(Messages().find("Migrated slope_sensitivity"), std::string::npos);
}

// The reset is decided while the key's line is read, using the version seen so far. Files of
// 0.7.146 lose their value and files of 0.7.150 keep it, and the old key name smoothing follows
// the same rule.
TEST_F(ConfigLoad, SopSmoothingResetByFileVersion) {
    struct Case {
        const char* text;
        float expected;
        // A reset asks for a save, so that the file is rewritten. A value that is kept asks for
        // none.
        bool saveRequested;
    };
    const Case cases[] = {
        {"ini_version=0.7.146\nsop_smoothing_factor=0.3", 0.0f, true},
        {"ini_version=0.7.150\nsop_smoothing_factor=0.3", 0.3f, false},
        {"sop_smoothing_factor=0.3", 0.0f, true},  // no version: older
        // Only the version known when the line is read counts.
        {"sop_smoothing_factor=0.3\nini_version=0.7.197", 0.0f, true},
        {"ini_version=0.7.100\nsmoothing=0.3", 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResetEngine();
        // Takes away a request left by the row before: the first row ends with one, and the second
        // expects none.
        config.TakeSaveRequest();
        LoadText(c.text);
        EXPECT_FLOAT_EQ(engine.SettingsForTest().sop_smoothing_factor, c.expected);
        EXPECT_EQ(config.SaveRequested(), c.saveRequested);
    }
}

// The old max_torque_ref key is split into a wheelbase and a rim torque. The value 100 gets 15 and
// 10 instead of itself, and in old files gain is scaled to match: 1 * 15 / 100 = 0.15. Other
// values, such as 20, are used for both and leave gain alone.
TEST_F(ConfigLoad, LegacyTorqueReference) {
    struct Case {
        const char* text;
        float wheelbase, rim, gain;
        // Whether gain was scaled and the log says so. Files of 0.7.100 still get the 15 and 10
        // but keep their gain.
        bool scaled;
    };
    const Case cases[] = {
        {"max_torque_ref=100\ngain=1", 15, 10, 0.15f, true},
        {"ini_version=0.7.66\nmax_torque_ref=100\ngain=1", 15, 10, 0.15f, true},
        {"ini_version=0.7.100\nmax_torque_ref=100\ngain=1", 15, 10, 1.0f, false},
        {"max_torque_ref=20\ngain=1", 20, 20, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResetEngine();
        config.TakeSaveRequest();
        logOffset = ReadFile(logFile).size();
        LoadText(c.text);
        EXPECT_FLOAT_EQ(engine.SettingsForTest().wheelbase_max_nm, c.wheelbase);
        EXPECT_FLOAT_EQ(engine.SettingsForTest().target_rim_nm, c.rim);
        EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, c.gain);
        EXPECT_TRUE(config.SaveRequested());  // the old key is rewritten in either case
        // Compares found or not found with the flag, so rows without scaling also prove that the
        // message is absent.
        EXPECT_EQ(Messages().find("[Config] Migrated legacy 100Nm hack for main config. Scaling gain.") !=
                      std::string::npos,
                  c.scaled);
    }
    // The engine's derived rim target follows the loaded value once it takes the settings.
    engine.SyncDerived();
    // 20 is the rim torque of the last row, which the engine still holds because nothing resets it
    // after the loop.
    EXPECT_DOUBLE_EQ(engine.TargetRimNm(), 20.0);
}

TEST_F(ConfigLoad, MissingFileChangesNothing) {
    // A load that ran its checks would bring this down to 3, as the lockup_gain row of the first
    // table shows.
    engine.SettingsForTest().lockup_gain = 5.0f;  // outside the load checks: they must not run
    config.Load(engine.SettingsForTest(), (root / "absent.ini").string());
    EXPECT_FLOAT_EQ(engine.SettingsForTest().lockup_gain, 5.0f);
    EXPECT_NE(Messages().find("[Config] No config found, using defaults."), std::string::npos);
    EXPECT_EQ(Messages().find("[Config] Loaded from"), std::string::npos);
}

// Leftovers are told apart by name and age: a temporary file must belong to the config being
// loaded and be old enough that no save can still be writing it.
TEST_F(ConfigLoad, LeftoversOfAnInterruptedSaveAreRemovedButNotThoseOfARunningSave) {
    const auto now = fs::file_time_type::clock::now();
    const fs::path old = root / "config.ini.tmp-4242-0";
    const fs::path running = root / "config.ini.tmp-4343-7";  // another instance saving right now
    const fs::path other = root / "other.ini.tmp-4242-0";     // not config.ini's
    // Each stream is a temporary that closes at the end of its statement. The times have to be set
    // after that, because writing would refresh them.
    for (const auto& p : {old, running, other}) std::ofstream(p) << "gain=0.1\n";
    fs::last_write_time(old, now - std::chrono::hours(1));
    // As old as the file that gets removed, so only its name can protect it.
    fs::last_write_time(other, now - std::chrono::hours(1));
    // Stamped slightly ahead of now, so it still counts as fresh if the test runs slowly.
    fs::last_write_time(running, now + std::chrono::seconds(1));
    std::ofstream(root / "config.ini") << "gain=0.5\n";

    config.Load(engine.SettingsForTest(), "config.ini");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
    // The folder's separator is the platform's ("./" or ".\\").
    const std::string messages = Messages();
    const size_t said = messages.find("[Config] Removed .");
    ASSERT_NE(said, std::string::npos) << messages;
    // "[Config] Removed ." is 18 characters long and the separator is one more, so the file name
    // must start exactly 19 after the match. This checks the whole message without naming the
    // separator.
    EXPECT_EQ(messages.find("config.ini.tmp-4242-0, left by an interrupted save.", said), said + 19) << messages;
    // The leftovers hold gain=0.1, so 0.5 shows that the real file was read and no leftover was
    // taken in its place.
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.5f);
}

// The version is logged as it stands in the file, and the closing message names the file that was
// read.
TEST_F(ConfigLoad, VersionIsLoggedAndLoadReportsItsPath) {
    LoadText("ini_version=0.7.150\n");
    EXPECT_NE(Messages().find("[Config] Loading config version: 0.7.150"), std::string::npos);
    EXPECT_NE(Messages().find("[Config] Loaded from config.ini"), std::string::npos);
}

// In this section a key is free text up to the equals sign, so car names may hold spaces, and a
// name ending in _rear is an entry of its own.
TEST_F(ConfigLoad, StaticLoads) {
    // Stored before the load. The file has only the _rear entry for this car, so the value can
    // survive only if the load adds to the table instead of replacing it.
    config.SetStaticLoad("Kept Car", 1234.0);
    LoadText(
        "[StaticLoads]\nPorsche 963=4321.5\nPorsche 963_rear=5123.25\nBad Car=heavy\nZero Car=0\n"
        "Kept Car_rear=999\n[Presets]\nIgnored=1\n");
    double v = 0;
    // ASSERT stops the test on a missing entry, since the comparison after it would otherwise use
    // whatever v held before.
    ASSERT_TRUE(config.GetStaticLoad("Porsche 963", v));
    EXPECT_DOUBLE_EQ(v, 4321.5);
    ASSERT_TRUE(config.GetStaticLoad("Porsche 963_rear", v));
    EXPECT_DOUBLE_EQ(v, 5123.25);
    ASSERT_TRUE(config.GetStaticLoad("Kept Car", v));  // the table is not cleared by a load
    EXPECT_DOUBLE_EQ(v, 1234.0);
    EXPECT_FALSE(config.GetStaticLoad("Bad Car", v));
    // Zero is a readable number but is refused as a static load, with the same error message as an
    // unreadable one.
    EXPECT_FALSE(config.GetStaticLoad("Zero Car", v));
    EXPECT_NE(Messages().find("[Config] Error parsing line: Zero Car=0"), std::string::npos);
    // The [Presets] header ends the section. The value 1 is positive and readable, so it would
    // have been stored if the header had been overlooked.
    EXPECT_FALSE(config.GetStaticLoad("Ignored", v));
    EXPECT_NE(Messages().find("[Config] Error parsing line: Bad Car=heavy"), std::string::npos);
}

// Whatever the file holds, the loaded settings are finite and already inside the checks: a
// second pass of the checks finds nothing to change.
TEST_F(ConfigLoad, EverySettingEndsInsideItsRangeWithOneMessagePerCorrectedKey) {
    struct Case {
        const char* key;
        // Kept as text because the log message must repeat the value as it was written in the
        // file.
        const char* value;
        double expected;
    } cases[] = {
        {"lateral_load_effect", "3.4e38", 2},   {"understeer_gamma", "1e30", 4},
        {"flatspot_strength", "4294967296", 1}, {"abs_freq", "0.001", 10},
        {"unloaded_yaw_punch", "-2", 0},        {"rest_api_port", "99999999", 65535},
        {"slope_sg_window", "1000", 41},  // the load checks' own rule
    };
    std::string text;
    // All keys go into one file, so the corrections also have to stay independent of each other.
    for (const Case& c : cases) text += std::string(c.key) + "=" + c.value + "\n";
    text += "power_yaw_gamma=2\n";  // inside its range: nothing to say
    ResetEngine();
    logOffset = ReadFile(logFile).size();
    LoadText(text);
    const std::string messages = Messages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The tolerance grows with the value: 0.004 for 4000, for example. Where 0 is expected it
        // is zero, so that setting must be exactly 0.
        EXPECT_NEAR(Setting(engine, c.key), c.expected, std::fabs(c.expected) * 1e-6);
    }
    // Counts the messages, because a value can pass more than one check and must still be reported
    // once. The text stops at the arrow, so the result's number format is left open.
    for (const Case& c : cases)
        EXPECT_EQ(CountOf(messages, std::string("[Config] Corrected on load: ") + c.key + "=" + c.value + " -> "), 1u)
            << c.key << "\n"
            << messages;
    EXPECT_EQ(messages.find("power_yaw_gamma"), std::string::npos) << messages;

    // What was loaded is already inside the ranges of a loaded value: limiting again changes nothing.
    FfbSettings applied = engine.Settings();
    // The source is the settings just loaded, so any difference afterwards means that the load let
    // through a value its own range would change.
    CopyLimited(applied, engine.Settings(), LimitMode::Loaded);
    for (const SettingDef& def : kSettingDefs)
        EXPECT_EQ(GetSetting(applied, def), GetSetting(engine.Settings(), def)) << def.key;
}

// The final range pass covers every row of the table: each number written beyond either end of
// its range into one config.ini comes back inside the range a loaded value is held to, and is
// listed in the corrections notice.
TEST_F(ConfigLoad, EveryRowOutsideItsRangeComesBackInsideAndListed) {
    // One pass writes every number too high, the other too low, since a single file can hold just
    // one value for each key.
    for (const bool above : {true, false}) {
        SCOPED_TRACE(above ? "above" : "below");
        std::string text;
        for (const SettingDef& def : kSettingDefs) {
            // Booleans have no range to leave, and they are skipped again when the results are
            // checked.
            if (def.type == SettingType::Bool) continue;
            const SettingRange r = LoadedRange(def);
            // slope_confidence_max_rate's lower end is relative: below any threshold is below it.
            const double lo = r.kind == RangeKind::AtLeastAlphaThresholdPlus ? 0.0 : r.lo;
            // Steps out by the size of the bound, but by at least 1 so that small or zero bounds
            // are really crossed: an upper end of 2 gives 4, one of 0.2 gives 1.2, and a lower end
            // of 5 gives 0.
            const double beyond = above ? r.hi + std::max(1.0, std::fabs(r.hi)) : lo - std::max(1.0, std::fabs(lo));
            char value[64];
            // Nine significant digits are enough to carry any float through text unchanged.
            // Whole-number settings are rounded so that their text has no fraction.
            std::snprintf(value, sizeof value, "%.9g", def.type == SettingType::Int ? std::round(beyond) : beyond);
            text += std::string(def.key) + "=" + value + "\n";
        }
        ResetEngine();
        LoadText(text);

        std::set<std::string> listed;
        for (const LoadCorrection& c : config.LoadCorrections()) listed.insert(c.key);
        for (const SettingDef& def : kSettingDefs) {
            if (def.type == SettingType::Bool) continue;
            SCOPED_TRACE(def.key);
            const SettingRange r = LoadedRange(def);
            const double v = GetSetting(engine.Settings(), def);
            const bool isFloat = def.type == SettingType::Float;
            // Rounds a bound the way the setting is stored. As a float, 0.2 is slightly above 0.2
            // and 0.04 slightly below it, so a value sitting exactly on such a bound would fail
            // against the double.
            auto asHeld = [&](double bound) {
                return isFloat ? static_cast<double>(static_cast<float>(bound)) : bound;
            };
            double lo = asHeld(r.lo);
            double hi = asHeld(r.hi);
            // This row's lower end depends on another setting, so it is worked out from the
            // threshold as loaded, with the sum made in float.
            if (r.kind == RangeKind::AtLeastAlphaThresholdPlus) {
                lo = static_cast<double>(engine.SettingsForTest().slope_alpha_threshold + static_cast<float>(r.lo));
                // A high threshold can push the lower end past the fixed upper one. The upper end
                // then gives way, so the range is never empty.
                hi = std::max(hi, lo);
            }
            EXPECT_GE(v, lo);
            EXPECT_LE(v, hi);
            EXPECT_TRUE(listed.contains(std::string(def.key)));
        }
    }
}

// Feeds generated files to the loader and asks for two things each time: every float is finite,
// and running the checks or the limits again changes nothing.
TEST_F(ConfigLoad, HostileFilesLeaveSettingsWithinTheChecks) {
    // The fixed seed gives the same files on every run, so a failure named by its file number can
    // be repeated.
    std::mt19937 rng(1234);
    // Mixes numbers too large for float or int, the ends of the 32-bit range, a value near the
    // smallest float, and text that is only partly a number or none at all.
    const char* values[] = {"nan",   "-inf", "1e38", "-1e38", "3.4e39",     "99999999999", "-0",    "0x10",
                            "1e-45", "abc",  "",     " 5",    "2147483647", "-2147483648", "1.5.6", "+-3"};
    // Takes the array by reference, because std::size needs its length and a plain pointer would
    // have lost it.
    auto pick = [&](auto& arr) { return arr[rng() % std::size(arr)]; };
    for (int file = 0; file < 60; ++file) {
        // Every odd file starts with a byte order mark, so both beginnings are covered.
        std::string text = (file % 2) ? "\xEF\xBB\xBF" : "";
        for (int line = 0; line < 80; ++line) {
            // One line in four is random bytes, one in four a section header, and the remaining
            // half are real keys with a value from the list.
            switch (rng() % 4) {
                case 0: {
                    std::string junk;
                    // The bytes may include zeros and line breaks, so one piece of junk can turn
                    // into several lines.
                    for (int n = rng() % 40; n > 0; --n) junk.push_back(static_cast<char>(rng() % 256));
                    text += junk;
                    break;
                }
                // Keys after this header belong to the static loads, so later lines of the file
                // also test car entries with the same bad values.
                case 1: text += "[StaticLoads]"; break;
                default: text += std::string(kSettingDefs[rng() % kSettingCount].key) + "=" + pick(values);
            }
            text += (rng() % 3) ? "\n" : "\r\n";
        }
        // Files 0, 20 and 40 end with this line of 1048576 digits.
        if (file % 20 == 0) text += "gain=" + std::string(1 << 20, '9') + "\n";  // a 1 MB number
        ResetEngine();
        LoadText(text);

        FfbSettings loaded = engine.Settings();
        for (const SettingDef& def : kSettingDefs) {
            if (def.type == SettingType::Float) {
                // Checked before the comparisons below, because an infinity equals itself and
                // could pass them unnoticed.
                ASSERT_TRUE(std::isfinite(loaded.*def.f)) << def.key;
            }
        }
        FfbSettings rechecked = loaded;
        // A new read state carries over nothing noted while the file was read, so the second pass
        // judges the values alone.
        SectionReadState fresh;
        CheckLoadedSettings(rechecked, fresh);
        for (const SettingDef& def : kSettingDefs)
            ASSERT_EQ(GetSetting(rechecked, def), GetSetting(loaded, def)) << def.key << " in file " << file;
        FfbSettings applied = loaded;
        // The checks and the limits are separate passes, so each has to leave the loaded values
        // alone on its own.
        CopyLimited(applied, loaded, LimitMode::Loaded);
        for (const SettingDef& def : kSettingDefs)
            ASSERT_EQ(GetSetting(applied, def), GetSetting(loaded, def)) << def.key << " in file " << file;
    }
}

}  // namespace
