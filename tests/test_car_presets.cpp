// Presets that follow the car: the [CarPresets]/[ClassPresets] line rule, their place in
// config.ini, the force loop's announcement of a car change and the main thread applying the
// bound preset.
#include "ConfigTestSupport.h"

#include "config/IniSyntax.h"
#include "config/PresetBindingLine.h"
#include "config/PresetBindings.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "fakes/FakeTelemetrySource.h"
#include "game/VehicleIdentification.h"
#include "io/WheelOutput.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"
#include "support/TextFiles.h"

#include <algorithm>
#include <cstring>
#include "support/LoggedEngine.h"

namespace {

using namespace config_test;

class CarPresets : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        config.car_presets.clear();
        config.class_presets.clear();
        config.LoadPresets();  // the built-ins; no config.ini yet
    }
    int AddUserPreset(const std::string& name, float gain) {
        engine.SettingsForTest().gain = gain;
        config.SaveUserPreset(name, engine.SettingsForTest());
        return config.FindBoundPreset(name);
    }
    static CarChange Change(const char* vehicle, const char* cls, uint32_t sequence) {
        CarChange c;
        std::strncpy(c.vehicle_name, vehicle, sizeof c.vehicle_name - 1);
        std::strncpy(c.class_name, cls, sizeof c.class_name - 1);
        c.sequence = sequence;
        return c;
    }
};

TEST(BindingLine, NamesComeBackExactly) {
    const std::string names[] = {
        "Porsche 963 #6",
        "Team=Pro=Am #7",  // '=' in the name: the first unescaped one ends it
        "C:\\cars\\GT3",   // backslashes
        "ends in a backslash\\",
        "[Team] Car #9",  // would read as a section header
        ";semicolon #1",  // would read as a comment
        "  padded #2 ",   // a leading space would be trimmed away
        "\tTab",
        "\xC5\xA0koda \xC3\xBC #3",  // UTF-8 bytes as they are
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A preset name has no padding (presets are named trimmed), and the line's end is trimmed.
        const std::string preset = "My " + std::string(ini::Trim(name));
        const std::string line = EscapeBindingName(name) + "=" + EscapeBindingName(preset);
        // As the file reader hands it over: trimmed at both ends.
        const std::optional<BindingLine> b = ParseBindingLine(ini::Trim(line));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->name, name);
        EXPECT_EQ(b->preset, preset);
    }
    EXPECT_EQ(EscapeBindingName("A=B\\C"), "A\\=B\\\\C");

    // Not a binding: no '=' outside an escape, or an empty side.
    for (const char* bad : {"no equals", "escaped only\\=x", "=preset", "car="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseBindingLine(bad));
    }
}

TEST_F(CarPresets, BindingsSurviveSaveAndLoadAfterTheSectionsThatWereThere) {
    AddUserPreset("Wet = slow", 0.7f);
    ASSERT_TRUE(config.Save(engine.Settings()));
    const std::string without = ReadFile("config.ini");
    EXPECT_EQ(without.find("[CarPresets]"), std::string::npos) << "no bindings, no sections";

    config.car_presets = {{"Team=Pro=Am #7", "Wet = slow"}, {"[Team] \xC3\x9C #9", "T300"}, {"ends\\", "T300"}};
    config.class_presets = {{"LMGT3", "Wet = slow"}};
    ASSERT_TRUE(config.Save(engine.Settings()));
    const std::string with = ReadFile("config.ini");
    ASSERT_EQ(with.substr(0, without.size()), without) << "every earlier section as it was";
    EXPECT_EQ(with.substr(without.size()),
              "[CarPresets]\nTeam\\=Pro\\=Am #7=Wet \\= slow\n\\[Team] \xC3\x9C #9=T300\nends\\\\=T300\n"
              "\n[ClassPresets]\nLMGT3=Wet \\= slow\n");

    const auto cars = config.car_presets;
    const auto classes = config.class_presets;
    ResetConfig();
    config.car_presets.clear();
    config.class_presets.clear();
    config.Load(engine.SettingsForTest());
    config.LoadPresets();
    EXPECT_EQ(config.car_presets, cars);
    EXPECT_EQ(config.class_presets, classes);
    EXPECT_NE(config.FindBoundPreset("Wet = slow"), -1) << "the preset section still ends at the new header";

    // The next save writes the same file, and needs no backup: nothing was lost.
    ASSERT_TRUE(config.Save(engine.Settings()));
    EXPECT_EQ(ReadFile("config.ini"), with);
    EXPECT_FALSE(fs::exists("config.ini.bak"));
}

TEST_F(CarPresets, BadLinesAreReportedAndKeptInTheBackupRemovedBindingsAreNot) {
    LoadText(
        "gain=0.5\n\n[CarPresets]\nno equals sign\nCar A=T300\n=T300\n\n[ClassPresets]\nLMP3=\nLMP2 Restricted=T300\n");
    EXPECT_EQ(config.car_presets, (std::map<std::string, std::string>{{"Car A", "T300"}}));
    EXPECT_EQ(config.class_presets, (std::map<std::string, std::string>{{"LMP2 Restricted", "T300"}}));
    const std::string messages = Messages();
    for (const char* line : {"[CarPresets] (expected <name>=<preset name>): no equals sign",
                             "[CarPresets] (expected <name>=<preset name>): =T300",
                             "[ClassPresets] (expected <name>=<preset name>): LMP3="}) {
        EXPECT_NE(messages.find(line), std::string::npos) << line;
    }
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.5f) << "the rest of the file is read as before";
    config.LoadPresets();
    ASSERT_TRUE(config.Save(engine.Settings()));
    EXPECT_TRUE(fs::exists("config.ini.bak")) << "the unreadable lines are kept there";

    // Bindings the user removed are no loss: no backup for them.
    const std::string text = "gain=0.5\n\n[CarPresets]\nCar A=T300\n\n[ClassPresets]\nLMP3=T300\n";
    fs::remove("config.ini.bak");
    ResetConfig();
    LoadText(text);
    config.LoadPresets();
    config.UnbindCarPreset("Car A", engine.SettingsForTest());
    config.UnbindClassPreset("LMP3", engine.SettingsForTest());
    EXPECT_FALSE(fs::exists("config.ini.bak"));
    EXPECT_EQ(ReadFile("config.ini").find("Car A"), std::string::npos);
}

TEST_F(CarPresets, CarChangeAppliesTheCarsPresetElseTheClasssElseNothing) {
    const int gt3 = AddUserPreset("GT3 soft", 0.6f);
    const int mine = AddUserPreset("Porsche mine", 0.9f);
    config.car_presets = {{"Porsche 911 GT3 R #91", "Porsche mine"}};
    config.class_presets = {{"LMGT3", "GT3 soft"}, {"Hypercar", "Gone"}};
    engine.SettingsForTest().gain = 0.3f;

    struct Step {
        const char* vehicle;
        const char* cls;
        int applied;  // preset index, -1: none
        const char* line;
    };
    const Step steps[] = {
        {"Porsche 911 GT3 R #91", "LMGT3", mine, "[Config] Applied preset 'Porsche mine' for Porsche 911 GT3 R #91"},
        {"Ferrari 296 GT3 #55", "LMGT3", gt3, "[Config] Applied preset 'GT3 soft' for class LMGT3"},
        {"Oreca 07 #22", "LMP2 Unspecified", -1, nullptr},
        {"Toyota GR010 #8", "Hypercar", -1, "[Config] Preset 'Gone' bound to class Hypercar no longer exists"},
        {"Porsche 963 #6", "Hypercar", -1, nullptr},  // the same missing binding: not reported again
    };
    PresetFollower follower(config);
    uint32_t sequence = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.vehicle);
        const size_t logAt = Messages().size();
        const float gainBefore = engine.SettingsForTest().gain;
        const std::string lastBefore = config.last_preset_name;
        const uint32_t appliesBefore = follower.AppliedCount();
        EXPECT_EQ(follower.OnCarChange(Change(step.vehicle, step.cls, ++sequence), engine.SettingsForTest()),
                  step.applied >= 0);
        EXPECT_EQ(follower.VehicleName(), step.vehicle);
        EXPECT_EQ(follower.ClassName(), step.cls);
        const std::string log = Messages().substr(logAt);
        if (step.applied >= 0) {
            EXPECT_EQ(follower.AppliedPreset(), step.applied);
            EXPECT_EQ(follower.AppliedCount(), appliesBefore + 1);
            EXPECT_EQ(config.last_preset_name, config.presets[static_cast<size_t>(step.applied)].name);
            EXPECT_FALSE(config.IsPresetModified(step.applied, engine.Settings())) << "applied as it is";
            EXPECT_EQ(CountOf(log, step.line), 1u);
        } else {
            EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, gainBefore) << "nothing changes";
            EXPECT_EQ(config.last_preset_name, lastBefore);
            EXPECT_EQ(follower.AppliedCount(), appliesBefore);
            if (step.line) {
                EXPECT_EQ(CountOf(log, step.line), 1u);
            } else {
                EXPECT_EQ(log.find("no longer exists"), std::string::npos);
            }
        }
    }
    // The same change handed over twice is one change.
    EXPECT_FALSE(follower.OnCarChange(Change("Ferrari 296 GT3 #55", "LMGT3", sequence), engine.SettingsForTest()));
}

TEST_F(CarPresets, DeletingAPresetRemovesItsBindingsUnlessABuiltinKeepsTheName) {
    AddUserPreset("Rain", 0.4f);
    AddUserPreset("T300", 0.5f);  // shares its name with a built-in
    config.car_presets = {{"Car A", "Rain"}, {"Car B", "T300"}, {"Car C", "Other"}};
    config.class_presets = {{"LMP3", "Rain"}};
    ASSERT_EQ(config.FindBoundPreset("T300"), static_cast<int>(config.presets.size()) - 1) << "the user's first";

    config.DeletePreset(config.FindBoundPreset("Rain"), engine.SettingsForTest());
    config.DeletePreset(config.FindBoundPreset("T300"), engine.SettingsForTest());
    const std::map<std::string, std::string> left = {{"Car B", "T300"}, {"Car C", "Other"}};
    EXPECT_EQ(config.car_presets, left);
    EXPECT_TRUE(config.class_presets.empty());
    EXPECT_TRUE(config.presets[static_cast<size_t>(config.FindBoundPreset("T300"))].is_builtin);

    config.car_presets.clear();
    config.Load(engine.SettingsForTest());
    EXPECT_EQ(config.car_presets, left) << "as saved";
}

class NoManufacturer final : public ManufacturerSource {
public:
    void ResetManufacturer() override {}
    void RequestManufacturer(int, const std::string&) override {}
    std::string Manufacturer() override { return "Unknown"; }
};

class NullWheel final : public IWheelOutput {
public:
    bool UpdateForce(double) override { return true; }
};

class FixedClock final : public ILoopClock {
public:
    int64_t NowNs() override { return now; }
    void SleepUntilNs(int64_t) override {}
    int64_t now = 0;
};

// The loop announces each change of car or class once, with the record's name and the class's
// display name, and the main thread's follower applies the bound preset from there.
// The force loop against a fake game whose player drives the car named, announcing car changes.
struct CarLoop {
    EngineServices Services() {
        EngineServices services = LoggedEngineServices();
        services.manufacturer = &manufacturer;
        services.telemetry_log = &telemetry;
        return services;
    }
    CarLoop() {
        SharedDataBlock& b = game.Block();
        b.mPlayerHasVehicle = 1;
        b.mPlayerVehicleIndex = 0;
        b.mScoring.mNumVehicles = 1;
        b.mVehicleScoring[0].mIsPlayer = 1;
    }
    void Drive(const char* vehicle, const char* cls, int ms) {
        VehicleScoring& s = game.Block().mVehicleScoring[0];
        std::memset(s.mVehicleName, 0, sizeof s.mVehicleName);
        std::memset(s.mVehicleClass, 0, sizeof s.mVehicleClass);
        // A long name fills the field without a NUL, as the game may.
        std::memcpy(s.mVehicleName, vehicle, std::min(std::strlen(vehicle), sizeof s.mVehicleName));
        std::strncpy(s.mVehicleClass, cls, sizeof s.mVehicleClass - 1);
        for (int i = 0; i < ms; ++i) {
            clock.now += 1000000;
            loop.Tick(clock.now);
        }
    }

    FixedClock clock;
    FakeTelemetrySource game{clock.now};
    NullWheel wheel;
    LoggerSink log;
    TelemetryLogger telemetry;
    SettingsChannel settings;
    LogRequestChannel logRequests;
    CarChangeChannel changes;
    NoManufacturer manufacturer;
    std::unique_ptr<FFBEngine> loopEngine = std::make_unique<FFBEngine>(Services());
    ForceLoop loop{{game, wheel, clock, *loopEngine, log, telemetry, settings, logRequests, &changes}};
};

TEST_F(CarPresets, ForceLoopAnnouncesEachChangeAndTheMainLoopAppliesIt) {
    const int mine = AddUserPreset("Hyper mine", 0.8f);
    config.class_presets = {{"Hypercar", "Hyper mine"}};
    engine.SettingsForTest().gain = 0.3f;
    CarLoop car;
    CarChangeChannel& changes = car.changes;

    PresetFollower follower(config);
    car.Drive("Toyota GR010 #8", "Hypercar", 20);
    const CarChange* first = changes.TakeNewest();
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->vehicle_name, "Toyota GR010 #8");
    EXPECT_STREQ(first->class_name, "Hypercar");
    EXPECT_TRUE(follower.OnCarChange(*first, engine.SettingsForTest()));
    EXPECT_EQ(follower.AppliedPreset(), mine);
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.8f);

    car.Drive("Toyota GR010 #8", "Hypercar", 20);
    EXPECT_FALSE(follower.Poll(changes, engine.SettingsForTest())) << "the same car: no new change";

    // A name longer than the record keeps arrives as the record keeps it (63 bytes).
    const std::string longName(70, 'X');
    car.Drive(longName.c_str(), "LMGT3", 20);
    const CarChange* second = changes.TakeNewest();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(second->vehicle_name), longName.substr(0, 63));
    EXPECT_STREQ(second->class_name, "LMGT3");
    EXPECT_GT(second->sequence, first->sequence);
    EXPECT_FALSE(follower.OnCarChange(*second, engine.SettingsForTest())) << "nothing bound to it";
    EXPECT_EQ(follower.VehicleName(), longName.substr(0, 63));
}

// A car name with control characters (a hostile or broken game) arrives printable, and so does
// everything made of it: the debug log's lines, the binding in config.ini. After a restart the same
// name still finds its preset, as does a UTF-8 name whose last character the record cannot hold.
TEST_F(CarPresets, CarNamesWithControlCharactersArePrintableAndKeepTheirBinding) {
    AddUserPreset("Night \x1b ok", 0.6f);  // a name that already looks like an escape
    const int night = config.FindBoundPreset("Night \x1b ok");
    const std::string hostile = "Car\x1b[2J\r\n[Config] fake \xc2\x9b\x7f #1";
    const std::string printable = "Car\\x1b[2J\\x0d\\x0a[Config] fake \\u009b\\x7f #1";
    const std::string utf8 = std::string(61, 'U') + "\xe2\x82\xac";  // 64 bytes: the field, no NUL
    PresetFollower follower(config);
    {
        CarLoop car;
        for (const std::string& name : {hostile, utf8}) {
            car.Drive(name.c_str(), "LMGT3", 20);
            const CarChange* change = car.changes.TakeNewest();
            ASSERT_TRUE(change);
            follower.OnCarChange(*change, engine.SettingsForTest());
            config.BindCarPreset(follower.VehicleName(), "Night \x1b ok", engine.SettingsForTest());
        }
    }
    EXPECT_EQ(config.car_presets.count(printable), 1u);
    EXPECT_EQ(config.car_presets.count(std::string(61, 'U')), 1u) << "cut before the euro sign";
    const std::string saved = ReadFile(root / "config.ini");
    const std::string messages = Messages();
    for (const std::string* text : {&saved, &messages}) {
        for (char c : *text) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << int(c);
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos);
    }
    EXPECT_NE(messages.find("[Metadata] Vehicle Change Detected: '" + printable + "'"), std::string::npos) << messages;

    config.car_presets.clear();
    config.presets.clear();
    config.Load(engine.SettingsForTest());
    config.LoadPresets();
    ASSERT_EQ(config.FindBoundPreset("Night \x1b ok"), night);
    PresetFollower restarted(config);
    CarLoop car;
    for (const std::string& name : {hostile, utf8}) {
        engine.SettingsForTest().gain = 0.1f;
        car.Drive(name.c_str(), "LMGT3", 20);
        const CarChange* change = car.changes.TakeNewest();
        ASSERT_TRUE(change);
        EXPECT_TRUE(restarted.OnCarChange(*change, engine.SettingsForTest())) << restarted.VehicleName();
        EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.6f);
    }
}

}  // namespace
