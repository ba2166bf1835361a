// The presets list: built-ins, user presets read back from config.ini with their migrations,
// and the operations of the preset panel.
#include <cmath>

#include "ConfigTestSupport.h"
#include "settings/SettingTable.h"

namespace {

using namespace config_test;

class Presets : public ConfigTest {
protected:
    // The name alone is not enough: a user preset may bear the name of a built-in. Gives -1 when
    // there is no match.
    int IndexOf(const std::string& name, bool builtin) const {
        for (size_t n = 0; n < config.presets.size(); ++n)
            if (config.presets[n].name == name && config.presets[n].is_builtin == builtin) return static_cast<int>(n);
        return -1;
    }
    // Names in list order, so the tests check the order of the user presets as well.
    std::vector<std::string> UserNames() const {
        std::vector<std::string> names;
        for (const Preset& p : config.presets)
            if (!p.is_builtin) names.push_back(p.name);
        return names;
    }
};

TEST_F(Presets, BuiltinsInOrderWithTheirValues) {
    config.LoadPresets();  // no config.ini
    // The built-ins come first and number 23, so the first user preset is at index 23. The tests
    // below count on this; another built-in would shift their indices and sizes.
    ASSERT_EQ(config.presets.size(), 23u);
    EXPECT_EQ(config.presets[0].name, "Default");
    std::string exported;
    for (int n = 0; n < 23; ++n) {
        EXPECT_TRUE(config.presets[n].is_builtin);
        // Writes the same file again for each preset, and its text is collected before the next
        // export.
        config.ExportPreset(n, "p.ini");
        exported += ReadFile("p.ini");
    }
    // The exports joined in list order must give the source file byte for byte, which pins the
    // order, the key names and the number format together.
    EXPECT_EQ(exported, ReadFile(fs::path(RIMTOR_SOURCE_DIR) / "src/config/BuiltinPresets.ini"));
    EXPECT_FALSE(fs::exists("config.ini"));  // listing and exporting save nothing

    // Apply's upper bounds guard against absurd values, not against the built-ins' own choices
    // (lateral_load_effect's 0..2 has always clipped the T300 presets' 2.82).
    for (int n = 0; n < 23; ++n) {
        for (const SettingDef& def : kSettingDefs) {
            if (def.type == SettingType::Bool || def.key == "lateral_load_effect") continue;
            // Only the upper bound is checked. A built-in may lie below the lower one: "Test:
            // Textures Only" has a sop_scale of 0, which Apply raises to 0.01.
            EXPECT_LE(GetSetting(config.presets[n], def), def.apply_range.hi)
                << config.presets[n].name << " " << def.key;
        }
    }
}

// The built-ins are data of their own: a default changed in the settings must be changed in the
// "Default" preset too, or "Reset Defaults" would no longer give the defaults.
TEST_F(Presets, TheDefaultBuiltinHoldsTheDefaults) {
    config.LoadPresets();
    ASSERT_FALSE(config.presets.empty());
    const Preset defaults;
    // Compared without a tolerance: both sides are settings of the same type, and the value read
    // from the built-ins' text must come out as the very same number.
    for (const SettingDef& def : kSettingDefs)
        EXPECT_EQ(GetSetting(config.presets[0], def), GetSetting(defaults, def)) << def.key;
}

TEST_F(Presets, UserPresetsReadBackWithMigrations) {
    struct Case {
        const char* section;
        float sopSmoothing;
        float gain;
        const char* appVersion;
        bool saveRequested;
        const char* message;  // nullptr: none of the migration messages
    };
    // Version 0.7.146 loses its smoothing and 0.7.150 keeps it; a preset without a version counts
    // as legacy. A torque reference of 100 scales the gain by 15/100, so 1 becomes 0.15, but with
    // 0.7.150 stated the gain stays 1 and only the save is requested. A migrated preset gets the
    // current version, so it is not migrated again at the next start.
    const Case cases[] = {
        {"[Preset:My GT3]\napp_version=0.7.197\nsop_smoothing_factor=0.4", 0.4f, 1.0f, "0.7.197", false, nullptr},
        {"[Preset:My GT3]\napp_version=0.7.150\nsop_smoothing_factor=0.4", 0.4f, 1.0f, "0.7.150", false, nullptr},
        {"[Preset:My GT3]\napp_version=0.7.146\nsop_smoothing_factor=0.4", 0.0f, 1.0f, "0.7.197", true,
         "[Config] Reset SoP Smoothing for migrated preset 'My GT3' (v0.7.146)"},
        {"[Preset:My GT3]\nsop_smoothing_factor=0.4", 0.0f, 1.0f, "0.7.197", true,
         "[Config] Migrated legacy preset 'My GT3' to version 0.7.197"},
        {"[Preset:My GT3]\nmax_torque_ref=100\ngain=1", 0.0f, 0.15f, "0.7.197", true,
         "[Config] Migrated legacy 100Nm hack for preset 'My GT3'. Scaling gain."},
        {"[Preset:My GT3]\napp_version=0.7.150\nmax_torque_ref=100\ngain=1", 0.0f, 1.0f, "0.7.150", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ResetConfig();
        // Moves the start of Messages() to the end of the log, so messages of earlier cases can't
        // satisfy or spoil the checks of this one.
        logOffset = ReadFile(logFile).size();
        // The gain of 0.3 belongs to the top section. Presets that don't set a gain must still
        // come out at the default 1.0, so it shows that nothing leaks into them.
        WriteFile("config.ini", std::string("gain=0.3\n[Presets]\n") + c.section + "\n");
        config.LoadPresets();
        // An ASSERT, because the preset at index 23 is read next.
        ASSERT_EQ(config.presets.size(), 24u);
        const Preset& p = config.presets[23];
        EXPECT_EQ(p.name, "My GT3");
        EXPECT_FALSE(p.is_builtin);
        EXPECT_FLOAT_EQ(p.sop_smoothing_factor, c.sopSmoothing);
        EXPECT_FLOAT_EQ(p.gain, c.gain);
        EXPECT_EQ(p.app_version, c.appVersion);
        EXPECT_EQ(config.SaveRequested(), c.saveRequested);
        if (c.message) {
            EXPECT_NE(Messages().find(c.message), std::string::npos) << Messages();
        } else {
            EXPECT_EQ(Messages().find("Migrated legacy"), std::string::npos);
            EXPECT_EQ(Messages().find("Reset SoP"), std::string::npos);
        }
    }
    // The torque reference alone also rewrites the file.
    EXPECT_FLOAT_EQ(config.presets[23].wheelbase_max_nm, 15.0f);
    // The list still holds the last case after the loop: its torque reference of 100 has ended as
    // a 15 Nm wheelbase and a 10 Nm rim target.
    EXPECT_FLOAT_EQ(config.presets[23].target_rim_nm, 10.0f);
}

TEST_F(Presets, PresetSectionKeyRules) {
    struct Case {
        const char* line;
        const char* key;
        double expected;
        bool parseError;
    };
    // understeer=50 ends as 0.5, which is 50 divided by 100, and not as the limit 2. The word
    // "true" is an error for abs_pulse_enabled but gives no message for slope_use_torque. A value
    // that can't be read leaves the default in place, as gain=oops gives 1.
    const Case cases[] = {
        {"brake_load_cap=50", "brake_load_cap", 10, false},
        {"understeer=50", "understeer", 0.5, false},
        {"gyro_gain=3", "gyro_gain", 1, false},
        {"abs_pulse_enabled=1", "abs_pulse_enabled", 1, false},
        {"abs_pulse_enabled=true", "abs_pulse_enabled", 0, true},  // read as a number in presets
        {"slope_use_torque=true", "slope_use_torque", 0, false},
        {"dynamic_weight_gain=3", "long_load_effect", 3, false},
        {"tactile_gain=0.5", "vibration_gain", 0.5, false},
        {"smoothing=0.3", "sop_smoothing_factor", 0, false},  // an older name of the top section only
        {"invert_force=0", "gain", 1, false},                 // not a preset key: ignored
        {"gain=oops", "gain", 1, true},
        {"slope_sg_window=6", "slope_sg_window", 7, false},  // Validate keeps the window odd
        {"torque_source=5", "torque_source", 1, false},
        {"sop_yaw_gain=5", "sop_yaw_gain", 1, false},  // the panel's limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetConfig();
        logOffset = ReadFile(logFile).size();
        // The current version is stated so that no migration runs and the result comes from
        // reading the one line.
        WriteFile("config.ini", std::string("[Preset:P]\napp_version=0.7.197\n") + c.line + "\n");
        config.LoadPresets();
        ASSERT_EQ(config.presets.size(), 24u);
        EXPECT_NEAR(GetSetting(config.presets[23], *FindSetting(c.key)), c.expected, 1e-6);
        // Compares found with expected, so an error message that should not be there fails the
        // test just like one that is missing.
        EXPECT_EQ(Messages().find("[Config] ParsePresetLine Error.") != std::string::npos, c.parseError);
    }
}

// A preset kept in config.ini or imported from a file is held to the panel's ranges like the
// top section, and what that changed joins the corrections notice.
TEST_F(Presets, CorrectedPresetValuesAreListed) {
    WriteFile("config.ini",
              "gain=50\n[Presets]\n[Preset:My GT3]\napp_version=0.7.197\ngain=50\nsoft_lock_stiffness=99999\n");
    // Load reads the top section and LoadPresets the preset sections, and both add to the same
    // list of corrections. That is why the top section's gain comes first in the expected list.
    config.Load(engine.SettingsForTest(), "config.ini");
    config.LoadPresets();
    config.LoadPresets();  // read again: its corrections replace the earlier ones
    ASSERT_EQ(config.presets.size(), 24u);
    EXPECT_FLOAT_EQ(config.presets[23].gain, 2.0f);
    EXPECT_FLOAT_EQ(config.presets[23].soft_lock_stiffness, 100.0f);
    // A lambda reading the list anew, as it is needed before and after the import.
    auto listed = [this] {
        std::vector<std::string> out;
        for (const LoadCorrection& c : config.LoadCorrections()) out.push_back(Config::DescribeCorrection(c));
        return out;
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{"gain=50 -> 2", "preset 'My GT3': gain=50 -> 2",
                                                  "preset 'My GT3': soft_lock_stiffness=99999 -> 100"}));

    const unsigned version = config.LoadCorrectionsVersion();
    // The gain of 0.5 is within its range and must not be listed; the two values around it are cut
    // and must be.
    WriteFile("import.ini", "[Preset:Typo]\napp_version=0.7.197\nmin_force=3\ngain=0.5\nrest_api_port=99999999\n");
    ASSERT_TRUE(config.ImportPreset("import.ini", engine.SettingsForTest()));
    EXPECT_FLOAT_EQ(config.presets.back().min_force, 0.2f);
    EXPECT_FLOAT_EQ(config.presets.back().gain, 0.5f);
    const std::vector<std::string> all = listed();
    // Without this, size() - 2 on a shorter list would wrap round to a huge index.
    ASSERT_GE(all.size(), 2u);
    // The import's corrections are added at the end, in the order of the lines in the file.
    EXPECT_EQ(all[all.size() - 2], "imported preset 'Typo' (import.ini): min_force=3 -> 0.2");
    EXPECT_EQ(all.back(), "imported preset 'Typo' (import.ini): rest_api_port=99999999 -> 65535");
    // A changed number tells whoever shows the notice that the list is different from the one seen
    // before.
    EXPECT_NE(config.LoadCorrectionsVersion(), version);
    EXPECT_NE(Messages().find("[Config] Corrected on import: imported preset 'Typo' (import.ini): min_force=3 -> 0.2"),
              std::string::npos);
}

TEST_F(Presets, SectionHeaders) {
    WriteFile("config.ini",
              "[Preset:A]b]\napp_version=0.7.197\ngain=0.5\n"
              "[Preset:abc\ngain=0.7\n"                     // no "]": not a header, and it ends preset A
              "[Preset:]\napp_version=0.7.197\ngain=0.2\n"  // read but dropped
              "[StaticLoads]\ngain=0.9\n"
              "[Preset:B]\r\napp_version=0.7.197\r\ngain=0.6\r\n");
    config.LoadPresets();
    // The name ends at the first "]", so "[Preset:A]b]" is A. The nameless preset is dropped, and
    // the carriage returns of Windows line ends don't become part of B.
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"A", "B"}));
    // Still 0.5: the line without a closing bracket ended the preset, so the 0.7 after it is not
    // taken for A, nor is the 0.9 under [StaticLoads].
    EXPECT_FLOAT_EQ(config.presets[23].gain, 0.5f);
    EXPECT_FLOAT_EQ(config.presets[24].gain, 0.6f);
}

TEST_F(Presets, ApplyRemembersAndSaves) {
    config.LoadPresets();
    const int t300 = IndexOf("T300", true);
    config.ApplyPreset(t300, engine.SettingsForTest());
    EXPECT_FLOAT_EQ(engine.SettingsForTest().target_rim_nm, 4.0f);
    engine.SyncDerived();  // as when the engine takes the new settings
    EXPECT_DOUBLE_EQ(engine.TargetRimNm(), 4.0);
    EXPECT_EQ(config.last_preset_name, "T300");
    EXPECT_NE(Messages().find("[Config] Applied preset: T300"), std::string::npos);
    // The line breaks on both sides make this match a whole line, so a longer name starting with
    // T300 would not do.
    EXPECT_NE(ReadFile("config.ini").find("\nlast_preset_name=T300\n"), std::string::npos);

    config.ApplyPreset(-1, engine.SettingsForTest());
    // With the built-ins alone the last index is 22, so 23 is the first one out of range. Like -1
    // it is ignored, and the remembered name stays.
    config.ApplyPreset(23, engine.SettingsForTest());
    EXPECT_EQ(config.last_preset_name, "T300");
}

TEST_F(Presets, SaveUserPresetAppendsThenOverwrites) {
    config.LoadPresets();
    engine.SettingsForTest().gain = 0.7f;
    // The first save adds a user preset, although a built-in has the same name; the second finds
    // that user preset and replaces its values, so the list grows by one and not by two.
    config.SaveUserPreset("T300", engine.SettingsForTest());
    engine.SettingsForTest().gain = 0.9f;
    config.SaveUserPreset("T300", engine.SettingsForTest());
    ASSERT_EQ(config.presets.size(), 24u);
    EXPECT_EQ(IndexOf("T300", false), 23);
    EXPECT_FLOAT_EQ(config.presets[23].gain, 0.9f);
    EXPECT_FLOAT_EQ(config.presets[IndexOf("T300", true)].gain, 1.0f);  // the built-in is untouched
    EXPECT_EQ(config.last_preset_name, "T300");

    // Names that would break the section header are stored the way they read back.
    config.SaveUserPreset(" Wet]\n[StaticLoads] ", engine.SettingsForTest());
    // Nothing is left of this name after trimming, so no preset is stored.
    config.SaveUserPreset(" \r\n", engine.SettingsForTest());
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"T300", "Wet)[StaticLoads)"}));

    // Starts again from the file alone: the names and the value must come back just as they were
    // in the list.
    ResetConfig();
    config.LoadPresets();
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"T300", "Wet)[StaticLoads)"}));
    EXPECT_FLOAT_EQ(config.presets[23].gain, 0.9f);
}

// Names from files and from the name field are kept printable, in the list and in config.ini.
TEST_F(Presets, NamesWithControlCharactersAreStoredPrintable) {
    config.LoadPresets();
    // Holds an escape, a bell, the two-byte UTF-8 form of the control character U+009B, and an
    // "ä". The control characters turn into visible text such as \x1b, while the "ä" is a
    // printable letter and stays.
    WriteFile("import.ini", "[Preset:Rain\x1b[5m \xc2\x9b\x07 Sp\xc3\xa4t]\ngain=0.4\n");
    ASSERT_TRUE(config.ImportPreset("import.ini", engine.SettingsForTest()));
    // The name field goes through the same cleaning, and "]" becomes ")" on top of it.
    config.SaveUserPreset("Typed\x1b]0;x\x07", engine.SettingsForTest());
    const std::vector<std::string> expected{"Rain\\x1b[5m \\u009b\\x07 Sp\xc3\xa4t", "Typed\\x1b)0;x\\x07"};
    EXPECT_EQ(UserNames(), expected);
    const std::string saved = ReadFile("config.ini");
    EXPECT_EQ(saved.find('\x1b'), std::string::npos) << saved;
    EXPECT_EQ(saved.find('\x07'), std::string::npos) << saved;

    ResetConfig();
    config.LoadPresets();
    // Reading the escaped names back must not escape them a second time, or they would grow with
    // each start.
    EXPECT_EQ(UserNames(), expected);
}

TEST_F(Presets, DuplicateGivesUniqueNames) {
    config.LoadPresets();
    const int t300 = IndexOf("T300", true);
    config.DuplicatePreset(t300, engine.SettingsForTest());
    config.DuplicatePreset(t300, engine.SettingsForTest());
    config.DuplicatePreset(IndexOf("T300 v0.7.164", true), engine.SettingsForTest());
    // The first copy gets "(Copy)", and a number follows when that name is taken too. The version
    // in "T300 v0.7.164" is part of the name and is carried along.
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"T300 (Copy)", "T300 (Copy) 1", "T300 v0.7.164 (Copy)"}));
    for (const Preset& p : config.presets) {
        if (p.is_builtin) continue;
        // A copy is stamped with the current version even when its source has an older one, as
        // "T300 v0.7.164" does with 0.7.165.
        EXPECT_EQ(p.app_version, "0.7.197");
    }
    // Equals looks at the settings alone, so the different names don't matter here.
    EXPECT_TRUE(config.presets[23].Equals(config.presets[t300]));
    EXPECT_EQ(config.last_preset_name, "T300 v0.7.164 (Copy)");
    EXPECT_NE(Messages().find("[Config] Duplicated preset to: T300 (Copy) 1"), std::string::npos);
    EXPECT_NE(ReadFile("config.ini").find("[Preset:T300 (Copy) 1]"), std::string::npos);
}

TEST_F(Presets, DeleteOnlyUserPresets) {
    config.LoadPresets();
    config.SaveUserPreset("Mine", engine.SettingsForTest());
    config.SaveUserPreset("Other", engine.SettingsForTest());
    // Makes "Mine" the remembered preset again, since saving "Other" had taken its place. Deleting
    // it must then move the remembered name to "Default", or it would point at a preset that is
    // gone.
    config.ApplyPreset(IndexOf("Mine", false), engine.SettingsForTest());
    config.DeletePreset(IndexOf("Mine", false), engine.SettingsForTest());
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(config.last_preset_name, "Default");
    EXPECT_NE(Messages().find("[Config] Deleted preset: Mine"), std::string::npos);
    // The deletion has reached the file as well, so the preset does not return at the next start.
    EXPECT_EQ(ReadFile("config.ini").find("[Preset:Mine]"), std::string::npos);

    // A built-in, an index past the end and a negative one are all ignored: the 23 built-ins and
    // "Other" remain.
    config.DeletePreset(0, engine.SettingsForTest());
    config.DeletePreset(99, engine.SettingsForTest());
    config.DeletePreset(-1, engine.SettingsForTest());
    EXPECT_EQ(config.presets.size(), 24u);
    EXPECT_EQ(config.presets[0].name, "Default");
}

TEST_F(Presets, ExportThenImport) {
    config.LoadPresets();
    const int v164 = IndexOf("T300 v0.7.164", true);
    config.ExportPreset(v164, "t300.ini");
    const std::string text = ReadFile("t300.ini");
    // Cuts out the first two lines by looking for the second line break. An export keeps the
    // preset's own version, not the current one, so an import can tell which migrations it needs.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "[Preset:T300 v0.7.164]\napp_version=0.7.165\n");
    EXPECT_NE(Messages().find("[Config] Exported preset 'T300 v0.7.164' to t300.ini"), std::string::npos);
    // Exporting saves no settings, whereas the import below writes config.ini.
    EXPECT_FALSE(fs::exists("config.ini"));

    ASSERT_TRUE(config.ImportPreset("t300.ini", engine.SettingsForTest()));
    // The built-in already has this name, so the first import is numbered (1) and the second (2).
    ASSERT_TRUE(config.ImportPreset("t300.ini", engine.SettingsForTest()));
    EXPECT_EQ(UserNames(), (std::vector<std::string>{"T300 v0.7.164 (1)", "T300 v0.7.164 (2)"}));
    Preset validated = config.presets[v164];  // built-ins may lie outside the import limits
    validated.Validate();
    EXPECT_TRUE(config.presets[23].Equals(validated));
    // The built-in's 2.82 is over the panel's limit of 2, so the import differs from its source
    // here.
    EXPECT_FLOAT_EQ(config.presets[23].lateral_load_effect, 2.0f);
    // 0.7.165 needs no migration, so the version stays as the file states it.
    EXPECT_EQ(config.presets[23].app_version, "0.7.165");
    EXPECT_NE(Messages().find("[Config] Imported preset 'T300 v0.7.164 (2)' from t300.ini"), std::string::npos);
    EXPECT_NE(ReadFile("config.ini").find("[Preset:T300 v0.7.164 (2)]"), std::string::npos);

    // The folder does not exist, so the file can't be opened; the failure is reported in the log.
    config.ExportPreset(0, "missing-dir/x.ini");
    EXPECT_NE(Messages().find("[Config] Failed to export preset to missing-dir/x.ini"), std::string::npos);
}

TEST_F(Presets, ImportRules) {
    struct Case {
        const char* file;  // nullptr: no file at all
        bool imported;
        const char* name;
        float gain;
        float sopSmoothing;
        const char* message;
    };
    // Of several presets in a file the last one is taken, so "Second" is imported. Another section
    // header does not end the preset here: the keys under [Other] still go to "Late", unlike in
    // config.ini. A byte order mark and Windows line ends are accepted. A name already in the list
    // gets a number, and a file without a named preset is refused.
    const Case cases[] = {
        {nullptr, false, "", 0, 0, nullptr},
        {"gain=0.5\n[General]\n", false, "", 0, 0, nullptr},
        {"[Preset:]\napp_version=0.7.197\n", false, "", 0, 0, nullptr},
        {"[Preset:Default]\napp_version=0.7.197\ngain=0.5\n", true, "Default (1)", 0.5f, 0, nullptr},
        {"[Preset:First]\napp_version=0.7.197\ngain=0.1\n[Preset:Second]\napp_version=0.7.197\ngain=0.2\n", true,
         "Second", 0.2f, 0, nullptr},
        {"[Preset:Late]\n[Other]\napp_version=0.7.197\ngain=0.3\nsop_smoothing_factor=0.5\n", true, "Late", 0.3f, 0.5f,
         nullptr},
        {"[Preset:Old]\nsop_smoothing_factor=0.5\n", true, "Old", 1.0f, 0,
         "[Config] Reset SoP Smoothing for imported legacy preset 'Old'"},
        {"[Preset:Old100]\nmax_torque_ref=100\ngain=1\n", true, "Old100", 0.15f, 0,
         "[Config] Migrated legacy 100Nm hack for imported preset 'Old100'. Scaling gain."},
        {"\xEF\xBB\xBF[Preset:Win]\r\napp_version=0.7.197\r\ngain=0.4\r\n", true, "Win", 0.4f, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        ResetConfig();
        // A successful import saves, so the file left by the case before would put its preset back
        // into the list.
        fs::remove("config.ini");
        config.LoadPresets();
        // Taken after LoadPresets, so the messages checked below come from the import.
        logOffset = ReadFile(logFile).size();
        fs::remove("import.ini");
        if (c.file) WriteFile("import.ini", c.file);
        EXPECT_EQ(config.ImportPreset("import.ini", engine.SettingsForTest()), c.imported);
        if (!c.imported) {
            // A refused import leaves the list as it was, with the built-ins alone.
            EXPECT_EQ(config.presets.size(), 23u);
            continue;
        }
        ASSERT_EQ(config.presets.size(), 24u);
        const Preset& p = config.presets[23];
        EXPECT_EQ(p.name, c.name);
        EXPECT_FALSE(p.is_builtin);
        // Holds for the legacy files as well: without a version of their own they are migrated and
        // stamped with the current one.
        EXPECT_EQ(p.app_version, "0.7.197");
        EXPECT_FLOAT_EQ(p.gain, c.gain);
        EXPECT_FLOAT_EQ(p.sop_smoothing_factor, c.sopSmoothing);
        if (c.message) {
            EXPECT_NE(Messages().find(c.message), std::string::npos) << Messages();
        }
    }
}

// An imported file is outside input: whatever it holds, the preset that lands in the list has
// been through Validate and carries finite values.
TEST_F(Presets, HostileImportIsValidated) {
    config.LoadPresets();
    std::string file = "[Preset:Hostile]\n";
    // Gives each known setting a value far below its range, so a key missed by the limits would
    // keep -1e30.
    for (const SettingDef& def : kSettingDefs) file += std::string(def.key) + "=-1e30\n";
    // Then come words in place of numbers, a line of 1048576 characters without "=", and a key and
    // value of raw bytes. None of it may stop the import.
    file += "gain=nan\nsop=inf\n" + std::string(1 << 20, 'x') + "\n\x01\x02\xff=\x80\n";
    WriteFile("hostile.ini", file);
    ASSERT_TRUE(config.ImportPreset("hostile.ini", engine.SettingsForTest()));
    Preset validated = config.presets.back();
    validated.Validate();
    // Validating a second time changes nothing, which shows that the stored preset was already
    // within its limits.
    EXPECT_TRUE(validated.Equals(config.presets.back()));
    for (const SettingDef& def : kSettingDefs) {
        if (def.type == SettingType::Float) {
            // Checked on its own for each float, because a comparison within a tolerance is no
            // proof that a value is finite.
            EXPECT_TRUE(std::isfinite(config.presets.back().*def.f)) << def.key;
        }
    }
    EXPECT_FLOAT_EQ(config.presets.back().gain, 0.0f);  // -1e30 raised to 0; "nan" was rejected
}

TEST_F(Presets, IsPresetModified) {
    config.LoadPresets();
    config.ApplyPreset(IndexOf("T300", true), engine.SettingsForTest());
    EXPECT_FALSE(config.IsPresetModified(IndexOf("T300", true), engine.Settings()));
    engine.SettingsForTest().gain = 0.5f;
    // The engine's present values are compared with the stored preset, so a single changed slider
    // is enough.
    EXPECT_TRUE(config.IsPresetModified(IndexOf("T300", true), engine.Settings()));

    const int textures = IndexOf("Test: Textures Only", true);
    config.ApplyPreset(textures, engine.SettingsForTest());
    EXPECT_TRUE(config.IsPresetModified(textures, engine.Settings()));  // its sop_scale 0 is raised to 0.01

    // An index that names no preset counts as not modified, and nothing is read from the list for
    // it.
    EXPECT_FALSE(config.IsPresetModified(-1, engine.Settings()));
    EXPECT_FALSE(config.IsPresetModified(1000, engine.Settings()));
}

}  // namespace
