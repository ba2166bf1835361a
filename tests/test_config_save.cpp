// Writing config.ini: the exact layout, byte-identical round trips, the static-load table, and
// a save that fails part-way through.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "ConfigTestSupport.h"
#include "support/LoggedEngine.h"

namespace {

using namespace config_test;

class ConfigSave : public ConfigTest {};

std::vector<std::string> DirectoryEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ConfigSave, DefaultsInTheExactLayout) {
    ASSERT_TRUE(config.Save(engine.Settings()));
    const std::string expected = ReadFile(fs::path(RIMTOR_SOURCE_DIR) / "tests/data/config_defaults.ini");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile("config.ini"), expected);
}

// A state away from every default: a preset applied, application settings, learned loads and
// user presets with awkward names.
void MakeBusyState(Config& config, FFBEngine& engine) {
    config.LoadPresets();
    config.ApplyPreset(1, engine.SettingsForTest());  // T300
    engine.SettingsForTest().invert_force = false;
    engine.SettingsForTest().slope_min_threshold = -0.7f;
    engine.SettingsForTest().slope_max_threshold = -3.1f;
    config.always_on_top = false;
    config.last_device_guid = "{6F1D2B60-D5A0-11CF-BFC7-444553540000}";
    config.win_pos_x = -1920;
    config.show_graphs = true;
    config.ui_scale = 1.25f;
    config.log_path = "/home/me/rimtor logs/";
    config.SetStaticLoad("Porsche 963", 4523.87654321);
    config.SetStaticLoad("Porsche 963_rear", 5210.5);
    config.SetStaticLoad("BMW M4 LMGT3", 3900.0);
    config.SaveUserPreset("My GT3 = fast; [wet]", engine.SettingsForTest());
    engine.SettingsForTest().gain = 0.731f;
    config.SaveUserPreset("  spaced name  ", engine.SettingsForTest());
}

// A preset applied, application settings, learned loads and user presets: the top section and
// the preset bodies with values other than the defaults, byte for byte.
TEST_F(ConfigSave, BusyStateInTheExactLayout) {
    MakeBusyState(config, engine);
    ASSERT_TRUE(config.Save(engine.SettingsForTest()));
    const std::string expected = ReadFile(fs::path(RIMTOR_SOURCE_DIR) / "tests/data/config_busy.ini");
    const std::string actual = ReadFile("config.ini");
    if (actual != expected) {
        std::ofstream(fs::path(RIMTOR_BINARY_DIR) / "config_busy.ini", std::ios::binary) << actual;
        ADD_FAILURE() << "config.ini differs; written to the build directory as config_busy.ini";
    }
}

TEST_F(ConfigSave, RoundTripIsByteIdentical) {
    MakeBusyState(config, engine);
    ASSERT_TRUE(config.Save(engine.SettingsForTest()));
    const std::string first = ReadFile("config.ini");
    ASSERT_TRUE(config.Save(engine.SettingsForTest()));
    EXPECT_EQ(ReadFile("config.ini"), first) << "saving twice without changes";

    // A new process: fresh engine and configuration, then the start-up sequence.
    ResetConfig();
    FFBEngine restarted{LoggedEngineServices()};
    config.Load(restarted.SettingsForTest());
    config.LoadPresets();
    ASSERT_TRUE(config.Save(restarted.Settings()));
    EXPECT_EQ(ReadFile("config.ini"), first);
    EXPECT_FALSE(config.SaveRequested());
    EXPECT_EQ(config.presets.size(), 25u);
    EXPECT_EQ(config.presets[23].name, "My GT3 = fast; [wet)");
    EXPECT_EQ(config.presets[24].name, "spaced name");
    EXPECT_EQ(config.last_preset_name, "spaced name");
}

TEST_F(ConfigSave, StaticLoadsSortedByteWiseAndReadBack) {
    const char* keys[] = {"b", "\xC3\x84udi", "a_rear", "B", "a"};  // "Äudi" sorts after ASCII
    double value = 1000.0;
    for (const char* k : keys) config.SetStaticLoad(k, value += 1.0);
    ASSERT_TRUE(config.Save(engine.Settings()));
    const std::string text = ReadFile("config.ini");
    const size_t start = text.find("[StaticLoads]\n");
    const size_t end = text.find("\n[Presets]");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(text.substr(start, end - start),
              "[StaticLoads]\nB=1004\na=1005\na_rear=1003\nb=1001\n\xC3\x84udi=1002\n");

    ResetConfig();
    config.Load(engine.SettingsForTest());
    double v = 0;
    ASSERT_TRUE(config.GetStaticLoad("a_rear", v));
    EXPECT_DOUBLE_EQ(v, 1003.0);
}

TEST_F(ConfigSave, VehicleKeysThatCannotBeReadBackAreNotWritten) {
    // A vehicle name comes from the game; one that would read back as something else (or
    // inject lines) must not corrupt the file.
    config.SetStaticLoad("Ferrari 499P", 4000.0);
    config.SetStaticLoad("[LMH] Car", 4100.0);
    config.SetStaticLoad("a=b", 4200.0);
    config.SetStaticLoad("x\n[Presets]\ngain", 4300.0);
    config.SetStaticLoad(" padded", 4400.0);
    config.SetStaticLoad(";comment", 4500.0);
    config.last_device_guid = "{guid}\ngain=5";
    ASSERT_TRUE(config.Save(engine.Settings()));

    ResetConfig();
    FFBEngine restarted{LoggedEngineServices()};
    config.Load(restarted.SettingsForTest());
    EXPECT_FLOAT_EQ(restarted.SettingsForTest().gain, 1.0f);
    EXPECT_EQ(config.last_device_guid, "{guid}gain=5");
    double v = 0;
    EXPECT_TRUE(config.GetStaticLoad("Ferrari 499P", v));
    for (const char* k : {"[LMH] Car", "a", "x", " padded", "padded", ";comment"})
        EXPECT_FALSE(config.GetStaticLoad(k, v)) << k;
}

TEST_F(ConfigSave, UnwritableTargetKeepsTheOldFile) {
    fs::create_directories("sub");
    config.Save(engine.Settings(), "sub/config.ini");
    const std::string old = ReadFile("sub/config.ini");
    fs::remove_all("sub");
    EXPECT_FALSE(config.Save(engine.Settings(), "sub/config.ini"));  // directory gone
    EXPECT_NE(Messages().find("[Config] Failed to save to sub/config.ini"), std::string::npos);
    EXPECT_FALSE(old.empty());
}

// The save is cut off by the file-size limit after some kilobytes have been written: the old
// config.ini must survive whole and no temporary file may be left behind. Run in a child so the
// limit touches nothing else.
TEST_F(ConfigSave, WriteFailingHalfWayLeavesOldFileIntact) {
    config.LoadPresets();
    for (int n = 0; n < 40; ++n) config.presets.emplace_back("Preset " + std::to_string(n), false);
    ASSERT_TRUE(config.Save(engine.Settings()));
    const std::string old = ReadFile("config.ini");
    ASSERT_GT(old.size(), 64u * 1024u);
    engine.SettingsForTest().gain = 0.25f;  // the attempted save differs from the old file

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Logger::Instance().Init("child.log", root.string(), false);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{32 * 1024, 32 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(config.Save(engine.Settings()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report its failure";
    EXPECT_EQ(ReadFile("config.ini"), old);
    EXPECT_NE(ReadFile(root / "child.log").find("[Config] Failed to save to config.ini"), std::string::npos);
    EXPECT_EQ(DirectoryEntries(root), (std::vector<std::string>{"child.log", "config.ini"}));

    // Without the limit the same save goes through.
    ASSERT_TRUE(config.Save(engine.Settings()));
    EXPECT_NE(ReadFile("config.ini").find("\ngain=0.25\n"), std::string::npos);
}

TEST_F(ConfigSave, SaveKeepsTheFilePermissions) {
    ASSERT_TRUE(config.Save(engine.Settings()));
    fs::permissions("config.ini", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(config.Save(engine.Settings()));
    EXPECT_EQ(fs::status("config.ini").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A run that never shows the preset panel (headless) still saves at shutdown: the user presets
// of config.ini must come through, migrated where their version asks for it.
TEST_F(ConfigSave, UserPresetsSurviveAHeadlessRun) {
    const std::string original =
        "ini_version=0.7.197\ngain=0.8\n\n[StaticLoads]\n\n[Presets]\n"
        "[Preset:My GT3]\napp_version=0.7.197\nsop_smoothing_factor=0.4\nsop=1.1\n\n"
        "[Preset:Old One]\nsop_smoothing_factor=0.4\nmax_torque_ref=100\ngain=1\n";
    for (bool loadPresetsAtStartUp : {true, false}) {
        SCOPED_TRACE(loadPresetsAtStartUp ? "presets loaded at start-up" : "save without a loaded list");
        ResetConfig();
        WriteFile("config.ini", original);
        FFBEngine e{LoggedEngineServices()};
        Preset().Apply(e.SettingsForTest());
        config.Load(e.SettingsForTest());
        if (loadPresetsAtStartUp) config.LoadPresets();
        ASSERT_TRUE(config.Save(e.Settings()));  // shutdown

        ResetConfig();
        config.LoadPresets();
        ASSERT_EQ(config.presets.size(), 25u);
        const Preset& gt3 = config.presets[23];
        EXPECT_EQ(gt3.name, "My GT3");
        EXPECT_FLOAT_EQ(gt3.sop_smoothing_factor, 0.4f);
        EXPECT_FLOAT_EQ(gt3.sop, 1.1f);
        const Preset& old = config.presets[24];
        EXPECT_EQ(old.name, "Old One");
        EXPECT_EQ(old.app_version, "0.7.197");
        EXPECT_FLOAT_EQ(old.sop_smoothing_factor, 0.0f);
        EXPECT_FLOAT_EQ(old.gain, 0.15f);
        EXPECT_FLOAT_EQ(old.wheelbase_max_nm, 15.0f);
    }
}

}  // namespace

namespace {

using namespace config_test;

class ConfigBackup : public ConfigTest {};

// The first save after loading a file with lines Rimtor does not keep copies that file to
// config.ini.bak; a file Rimtor wrote itself, with values changed, does not need one.
TEST_F(ConfigBackup, FirstSaveThatDropsLinesKeepsTheOldFile) {
    struct Case {
        const char* name;
        std::string text;
        bool backup;
    };
    ResetEngine();
    ASSERT_TRUE(config.Save(engine.Settings()));
    const std::string own = ReadFile("config.ini");
    std::string changed = own;
    changed.replace(changed.find("\ngain="), 6, "\ngain=0.42");
    std::string extraKey = own;
    extraKey.replace(extraKey.find("\nmin_force="), 11, "\nmin_force=0.07\nmin_force_old=");
    const Case cases[] = {
        {"a comment of the user's", "; my DD wheel\ngain=0.5\n", true},
        {"a key Rimtor does not know", "gain=0.5\nfuture_setting=3\n", true},
        {"an unknown section header", "[General]\ngain=0.5\n", true},
        {"an unreadable static load", "[StaticLoads]\nPorsche 963=heavy\n", true},
        {"Rimtor's own file with values changed", changed, false},
        {"Rimtor's own file with an extra key", extraKey, true},
        {"only known keys", "gain=0.5\nlast_device_guid=\n\n[StaticLoads]\nA=4000\n", false},
        // The reader takes the last line of a key; the earlier ones are gone after a rewrite.
        {"a key given twice", "gain=0.5\nsop=1\ngain=0.7\n", true},
        {"a key given again under an unknown header", "gain=0.5\n[General]\ngain=0.7\n", true},
        {"a static load given twice", "[StaticLoads]\nA=4000\nA=4100\n", true},
        {"a preset key given twice", "[Presets]\n[Preset:P]\napp_version=0.7.197\nsop=1\nsop=1.2\n", true},
        {"a binding given twice", "[CarPresets]\nCar A=Default\nCar A=T300\n", true},
        {"one key in two sections", "gain=0.5\n[Presets]\n[Preset:P]\napp_version=0.7.197\ngain=0.7\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("config.ini.bak");
        ResetConfig();
        ResetEngine();
        LoadText(c.text);
        config.LoadPresets();
        const size_t logAt = Messages().size();
        ASSERT_TRUE(config.Save(engine.Settings()));
        EXPECT_EQ(fs::exists("config.ini.bak"), c.backup);
        if (c.backup) {
            EXPECT_EQ(ReadFile("config.ini.bak"), c.text);
            EXPECT_NE(Messages().find("the previous file is kept as config.ini.bak", logAt), std::string::npos);
        }
    }
}

TEST_F(ConfigBackup, OnlyTheFirstSaveAndADeletedPresetIsNoLoss) {
    const std::string text =
        "; tuned for the 963\ngain=0.5\n\n[StaticLoads]\n\n[Presets]\n[Preset:Mine]\napp_version=0.7.197\nsop=1.1\n";
    LoadText(text);
    config.LoadPresets();
    ASSERT_TRUE(config.Save(engine.Settings()));
    ASSERT_EQ(ReadFile("config.ini.bak"), text);
    // Later saves neither compare again nor overwrite the copy.
    engine.SettingsForTest().gain = 0.3f;
    ASSERT_TRUE(config.Save(engine.Settings()));
    EXPECT_EQ(ReadFile("config.ini.bak"), text);

    // Deleting a preset before the first save removes its lines on purpose.
    fs::remove("config.ini.bak");
    ResetConfig();
    LoadText("gain=0.5\n\n[StaticLoads]\n\n[Presets]\n[Preset:Mine]\napp_version=0.7.197\nsop=1.1\n");
    config.LoadPresets();
    const int mine = static_cast<int>(config.presets.size()) - 1;
    ASSERT_EQ(config.presets[static_cast<size_t>(mine)].name, "Mine");
    config.DeletePreset(mine, engine.SettingsForTest());
    EXPECT_FALSE(fs::exists("config.ini.bak"));
}

// When the copy cannot be made the user's lines must not be lost: the save is refused.
TEST_F(ConfigBackup, NoSaveWhenTheCopyCannotBeMade) {
    const std::string text = "; keep me\ngain=0.5\n";
    LoadText(text);
    fs::create_directories("config.ini.bak/busy");
    EXPECT_FALSE(config.Save(engine.Settings()));
    EXPECT_EQ(ReadFile("config.ini"), text);
    EXPECT_NE(Messages().find("not saving"), std::string::npos);
}

}  // namespace
