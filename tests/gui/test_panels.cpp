// The main window's panels driven through ImGui with simulated mouse and keys.
#include "../support/PlatformParts.h"
#include "PanelHarness.h"

#include "../support/CarRecord.h"
#include "../support/TextFiles.h"
#include "base/Globals.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "game/GameConnector.h"
#include "gui/GraphData.h"
#include "gui/GuiFrame.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"
#include "logging/TelemetryLogger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include "../support/EngineTestAccess.h"
#include "../support/LoggedEngine.h"

using harness::FakePlatform;
using harness::Gui;

namespace {

// The value config.ini holds for a key, if the file has been written.
std::optional<std::string> SavedValue(const std::string& key) {
    // The path is relative, so this reads the file in the test's own working directory. If the
    // file does not exist the stream fails at once, the loop body is skipped and the result is
    // nullopt.
    std::ifstream in("config.ini");
    std::string line;
    while (std::getline(in, line)) {
        // Including the "=" makes the key match whole: "gain" finds "gain=1.01" and returns
        // "1.01", but not a longer key that merely starts with gain. Section headings are not
        // tracked, so the first matching line in the file wins.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// Fixture that draws the main window over real parts and a fake platform. The content callback
// reads the members whenever a frame is drawn, so a test sets up engine, config or state directly,
// lets the harness draw, and then checks the same members or config.ini. A change made between
// frames shows up only after the next frame.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Puts the default preset's values into the engine first, so the tests start from the same
        // settings and change only what they are about.
        Preset().Apply(engine.SettingsForTest());
        // The engine serves as the window's own settings record here.
        gui.SetContent([this] {
            DrawMainWindow(engine.SettingsForTest(), engine, state, graphs,
                           MainWindowContext{platform, now_ns, config, follower, platform_parts.game,
                                             *platform_parts.wheels, telemetry, buttons, wheelTest});
        });
    }

    // Opens a closed tree node or header by clicking it.
    void Open(const std::string& id) {
        // The frame before the click lays the item out so that it can be found, and the two after
        // it let the newly opened rows appear. A click toggles, so calling this on an open node
        // would close it.
        gui.Frame();
        gui.Click(id);
        gui.Frames(2);
    }

    // Members are built in the order written and destroyed in reverse. Keeping this first means
    // the parts below live entirely inside the temporary directory, so the relative file names
    // used in the tests resolve there.
    TempCwd cwd;
    Config config;  // the test's own, at its defaults
    // Built over config, so it has to be declared after it.
    PresetFollower follower{config};
    ButtonHotkeyState buttons;
    WheelTestLink wheelTest;
    TelemetryLogger telemetry;
    FilePlaces places;  // the working directory
    PlatformParts platform_parts;
    FFBEngine engine{LoggedEngineServices()};
    MainPanelState state;
    GraphData graphs;
    FakePlatform platform;
    int64_t now_ns = 0;
    // Declared last so that it is destroyed first: its content callback captures this fixture and
    // uses the members above.
    Gui gui;
};

// The step depends on the slider's range but is not a fixed share of it. Ranges 2 and 0.2 step by
// 0.01 and 0.001, which is 0.5 percent, while a range of 1990 steps by 0.5 rather than 9.95.
TEST_F(PanelTest, ArrowKeysStepBySliderRangeClampAndSave) {
    struct Case {
        const char* label;
        // A pointer to member lets one loop set and read a different float setting for each row of
        // the table.
        float FfbSettings::*field;
        const char* key;
        float start;
        harness::Key key_pressed;
        float expected;
    };
    const Case cases[] = {
        {"Master Gain", &FfbSettings::gain, "gain", 1.0f, harness::kRight, 1.01f},  // range 2
        {"Master Gain", &FfbSettings::gain, "gain", 1.0f, harness::kLeft, 0.99f},
        {"Master Gain", &FfbSettings::gain, "gain", 2.0f, harness::kRight, 2.0f},  // at max
        {"Spike Threshold", &FfbSettings::spike_detection_threshold, "spike_detection_threshold", 500.0f,
         harness::kRight, 500.5f},                                                           // range 1990
        {"Min Force", &FfbSettings::min_force, "min_force", 0.1f, harness::kRight, 0.101f},  // range 0.2
        {"Min Force", &FfbSettings::min_force, "min_force", 0.0f, harness::kLeft, 0.0f},     // at min
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " from " + std::to_string(c.start));
        engine.SettingsForTest().*c.field = c.start;
        // Without the old file, a value found after the key press can only have been written by
        // that press. Removing a file that is not there just returns false, so the first case
        // needs no check.
        std::filesystem::remove("config.ini");
        gui.Frame();
        ASSERT_TRUE(gui.Has(c.label));
        gui.Hover(c.label);  // the label counts as well as the slider itself
        gui.PressKey(c.key_pressed);
        EXPECT_NEAR(engine.Settings().*c.field, c.expected, 1e-5f);
        const auto saved = SavedValue(c.key);
        // This holds for the cases at a limit too: pressing right at 2.0 leaves the value at 2.0
        // and is still expected to write the file. The assertion also guards the dereference
        // below, which is undefined on an empty optional.
        ASSERT_TRUE(saved.has_value()) << "each press saves config.ini";
        EXPECT_NEAR(std::stof(*saved), c.expected, 1e-4f);
    }
}

TEST_F(PanelTest, SliderDragSavesOnlyWhenReleased) {
    gui.Frame();
    // The "##" form names the slider itself; the same text without it is the label beside it.
    const ImRect r = gui.Rect("##Master Gain");
    gui.MoveTo(ImVec2(r.Min.x + 5, r.GetCenter().y));
    // The button state is set directly in ImGui's input and takes effect with the next frame
    // drawn. The pointer is already inside the slider by then, so the press lands on it and starts
    // the drag.
    ImGui::GetIO().MouseDown[0] = true;
    for (float x = r.Min.x + 5; x < r.Max.x - 5; x += 20) gui.MoveTo(ImVec2(x, r.GetCenter().y));
    // The loop stops between 5 and 25 pixels short of the right edge, so the gain is near the top
    // of its 0 to 2 range but its exact value depends on the layout. Hence a lower bound here
    // rather than an equality.
    EXPECT_GT(engine.SettingsForTest().gain, 1.5f);
    EXPECT_FALSE(std::filesystem::exists("config.ini")) << "no save during a drag";
    ImGui::GetIO().MouseDown[0] = false;
    // The release has to be seen by a drawn frame before the slider can report the end of the edit
    // and the save can follow.
    gui.Frames(2);
    ASSERT_TRUE(SavedValue("gain").has_value());
    EXPECT_NEAR(std::stof(*SavedValue("gain")), engine.SettingsForTest().gain, 1e-4f);
}

// A new scale means a new font, built between frames: taken when the slider is let go, never
// during a drag; a typed value is limited to the slider's range.
TEST_F(PanelTest, UiScaleIsTakenWhenLetGoAndLimited) {
    // A known starting value, so that the check during the drag can tell an untouched scale from
    // one already taken.
    config.ui_scale = 1.0f;
    gui.Frame();
    const ImRect r = gui.Rect("##UI Scale");
    ASSERT_GT(r.GetWidth(), 0.0f);
    gui.MoveTo(ImVec2(r.Min.x + 2, r.GetCenter().y));
    ImGui::GetIO().MouseDown[0] = true;
    for (float x = r.Min.x + 2; x < r.Max.x; x += 10) gui.MoveTo(ImVec2(x, r.GetCenter().y));
    EXPECT_FLOAT_EQ(config.ui_scale, 1.0f) << "not during the drag";
    EXPECT_FALSE(SavedValue("ui_scale").has_value());
    ImGui::GetIO().MouseDown[0] = false;
    gui.Frames(2);
    // The pointer was let go within 10 pixels of the right edge, so the scale is expected near its
    // maximum of 3.
    EXPECT_GT(config.ui_scale, 2.5f);
    ASSERT_TRUE(SavedValue("ui_scale").has_value());
    EXPECT_NEAR(std::stof(*SavedValue("ui_scale")), config.ui_scale, 1e-4f);

    gui.TypeIntoSlider("##UI Scale", "1.25");
    EXPECT_FLOAT_EQ(config.ui_scale, 1.25f);
    // Typing bypasses the slider's travel, so 9 would be stored as it is if the limit were not
    // applied. The limited value, 3, must also be the one that is saved.
    gui.TypeIntoSlider("##UI Scale", "9");
    EXPECT_FLOAT_EQ(config.ui_scale, Config::kMaxUiScale);
    EXPECT_EQ(SavedValue("ui_scale"), "3");
    config.ui_scale = Config::kUiScaleUnset;
}

TEST_F(PanelTest, FilterWindowNeverHoldsAnEvenValue) {
    // Set before the first frame because the test reads the row's rectangle from that frame; the
    // width check below stops the test if the row was not laid out.
    engine.SettingsForTest().slope_detection_enabled = true;
    gui.Frame();
    const ImRect r = gui.Rect("##  Filter Window");
    ASSERT_GT(r.GetWidth(), 0.0f);
    std::set<int> seen;
    gui.MoveTo(ImVec2(r.Min.x + 2, r.GetCenter().y));
    ImGui::GetIO().MouseDown[0] = true;
    // Steps of 2 pixels keep the drag from jumping over values, and going up to 20 pixels past the
    // right edge makes sure the slider ends at its maximum, 41. The value is read after each step,
    // so an even number stored only in passing would be caught as well.
    for (float x = r.Min.x + 2; x <= r.Max.x + 20; x += 2) {
        gui.MoveTo(ImVec2(x, r.GetCenter().y));
        seen.insert(engine.SettingsForTest().slope_sg_window);
    }
    ImGui::GetIO().MouseDown[0] = false;
    gui.Frames(2);
    for (int v : seen) EXPECT_EQ(v % 2, 1) << v;
    EXPECT_TRUE(seen.count(17)) << "the drag passed 16 and stored 17";
    EXPECT_EQ(engine.SettingsForTest().slope_sg_window, 41);
    EXPECT_EQ(SavedValue("slope_sg_window"), "41");
}

TEST_F(PanelTest, SpeedGateSlidersShowKmhAndKeepTheUpperGateAbove) {
    // The gate's node lies inside the advanced section, so the outer one has to be opened first.
    Open("Advanced Settings");
    Open("Stationary Vibration Gate");
    ASSERT_TRUE(gui.Has("##Mute Below"));

    // The settings are in m/s and the sliders in km/h, a factor of 3.6: an upper gate of 5.0 m/s
    // is 18 km/h.
    engine.SettingsForTest().speed_gate_lower = 1.0f;
    engine.SettingsForTest().speed_gate_upper = 5.0f;  // shows 18 km/h
    // 18 km/h is 5.0 m/s, exactly where the upper gate stands. Equal gates are not allowed, so the
    // upper one is pushed to 5.0 + 0.5 = 5.5 m/s.
    gui.TypeIntoSlider("##Mute Below", "18");
    EXPECT_NEAR(engine.SettingsForTest().speed_gate_lower, 5.0f, 1e-4f);
    EXPECT_NEAR(engine.SettingsForTest().speed_gate_upper, 5.5f, 1e-4f) << "19.8 km/h";
    // The upper gate was moved as a side effect of editing the lower one, so its new value has to
    // reach the file as well, or the saved pair would differ from the one in use.
    ASSERT_TRUE(SavedValue("speed_gate_upper").has_value());
    EXPECT_NEAR(std::stof(*SavedValue("speed_gate_upper")), 5.5f, 1e-4f);

    // Pulling the upper gate below the lower one puts it 0.5 m/s above.
    gui.TypeIntoSlider("##Full Above", "9");
    // The typed 9 km/h is 2.5 m/s, below the lower gate at 5.0, so the result is again 5.0 + 0.5.
    EXPECT_NEAR(engine.SettingsForTest().speed_gate_upper, 5.5f, 1e-4f);
    // 36 km/h is 10.0 m/s, well above the lower gate, so it is stored as typed and the lower gate
    // stays where it was.
    gui.TypeIntoSlider("##Full Above", "36");
    EXPECT_NEAR(engine.SettingsForTest().speed_gate_upper, 10.0f, 1e-4f);
    EXPECT_NEAR(engine.SettingsForTest().speed_gate_lower, 5.0f, 1e-4f);
}

TEST_F(PanelTest, TorqueSourceSwitchSwapsTheGainRow) {
    // The two gain rows exclude each other: 1 shows the in-game gain and 0 the steering shaft
    // gain. Both are checked each way, so a row drawn in addition to the right one would fail too.
    engine.SettingsForTest().torque_source = 1;
    gui.Frame();
    EXPECT_TRUE(gui.Has("In-Game FFB Gain"));
    EXPECT_FALSE(gui.Has("Steering Shaft Gain"));

    gui.Click("##Use In-Game FFB (400Hz Native)");
    EXPECT_EQ(engine.SettingsForTest().torque_source, 0);
    EXPECT_TRUE(gui.Has("Steering Shaft Gain"));
    EXPECT_FALSE(gui.Has("In-Game FFB Gain"));
    EXPECT_EQ(SavedValue("torque_source"), "0");

    gui.Click("##Use In-Game FFB (400Hz Native)");
    EXPECT_EQ(engine.SettingsForTest().torque_source, 1);
    EXPECT_TRUE(gui.Has("In-Game FFB Gain"));
}

// The window asks; the engine resets the detector on its next computation (on its own thread).
TEST_F(PanelTest, SlopeDetectionOnResetsTheLiveGrip) {
    gui.Frame();
    const VehicleTelemetry car = MovingCar(0, 30.0);
    // Runs one force calculation on the test's thread, in place of the engine's own loop. This
    // lets the test look at the detector between the click and the calculation that acts on it.
    auto compute = [&] { engine.CalculateForce(&car, "GT3", car.mVehicleName, 0.0f, true, 0.0025, 0); };
    // The second round shows that the reset follows each switch from off to on, not just the first
    // one.
    for (int round = 0; round < 2; ++round) {
        // Planted values that a reset must visibly change: a grip factor well below 1 and a
        // history of 20 samples.
        EngineTestAccess::m_slope(engine).m_smoothedGripFactor = 0.4;
        EngineTestAccess::m_slope(engine).m_sampleCount = 20;
        gui.Click("##Enable Slope Detection");
        ASSERT_TRUE(engine.SettingsForTest().slope_detection_enabled);
        EXPECT_DOUBLE_EQ(EngineTestAccess::m_slope(engine).m_smoothedGripFactor, 0.4)
            << "the window touched the engine's state";
        compute();
        EXPECT_GT(EngineTestAccess::m_slope(engine).m_smoothedGripFactor, 0.9);
        // One sample is allowed because the calculation that performs the reset may already add
        // its own.
        EXPECT_LE(EngineTestAccess::m_slope(engine).m_sampleCount, 1);
        // Refilled because the reset has just emptied the history; otherwise a count kept through
        // switching off could not be told from one cleared.
        EngineTestAccess::m_slope(engine).m_sampleCount = 20;
        gui.Click("##Enable Slope Detection");  // off: history kept
        ASSERT_FALSE(engine.SettingsForTest().slope_detection_enabled);
        compute();
        EXPECT_GE(EngineTestAccess::m_slope(engine).m_sampleCount, 20);  // not started afresh
    }
}

TEST_F(PanelTest, CollapsedSectionsKeepHeadersInTheLeftColumn) {
    const char* sections[] = {"General FFB",      "Front Axle (Understeer)", "FFB Safety Features",
                              "Load Forces",      "Rear Axle (Oversteer)",   "Grip & Slip Angle Estimation",
                              "Braking & Lockup", "Vibration Effects",       "Advanced Settings"};
    // Takes the left edge of the first section as the reference and compares the other headers
    // with it, so any indent left over from a section shifts the headers after it and fails here.
    // The frame drawn first brings the rectangles up to date with the last click.
    auto expectAligned = [&](const char* when) {
        gui.Frame();
        const float x = gui.Rect(sections[0]).Min.x;
        for (const char* s : sections) {
            ASSERT_TRUE(gui.Has(s)) << s << " " << when;
            EXPECT_FLOAT_EQ(gui.Rect(s).Min.x, x) << s << " " << when;
        }
        // A setting label after the sections still sits in the left column too.
        EXPECT_LT(gui.Rect("Understeer Effect").Min.x, gui.Rect("##Understeer Effect").Min.x);
    };
    expectAligned("all open");
    // One section at the top and one in the middle are closed, so headers that follow a closed
    // section and headers that follow an open one are both covered.
    gui.Click("General FFB");
    gui.Click("Rear Axle (Oversteer)");
    expectAligned("two collapsed");
}

TEST_F(PanelTest, PresetLabelMarksEditsAndApplyingClearsTheMark) {
    gui.Frame();
    ASSERT_FALSE(config.presets.empty());
    EXPECT_EQ(state.preset_label, config.presets[0].name) << "last_preset_name 'Default' found";

    // A built-in whose values all lie within the limits shows its plain name after applying.
    int pick = -1;
    // Each candidate is applied and then compared with the settings that result. A preset with a
    // value outside the limits would come back changed and count as modified, so it is passed
    // over. The loop ends at the first match, which leaves that preset's values in the engine.
    for (int i = 1; i < static_cast<int>(config.presets.size()) && pick < 0; ++i) {
        config.ApplyPreset(i, engine.SettingsForTest());
        if (!config.IsPresetModified(i, engine.Settings())) pick = i;
    }
    // Stops here if no preset qualified, since pick would still be -1 and is used as an index
    // below.
    ASSERT_GE(pick, 1);
    state.selected_preset = pick;
    gui.Frame();
    EXPECT_EQ(state.preset_label, config.presets[pick].name);

    // Moves the gain by 0.25 towards the middle of its range so the edit stays within the limits:
    // 1.5 becomes 1.25 and 1.0 becomes 1.25. It is written straight into the settings, so the mark
    // has to come from comparing values and not from a slider being touched.
    engine.SettingsForTest().gain = engine.SettingsForTest().gain > 1.0f ? engine.SettingsForTest().gain - 0.25f
                                                                         : engine.SettingsForTest().gain + 0.25f;
    gui.Frame();
    EXPECT_EQ(state.preset_label, config.presets[pick].name + "*");

    config.ApplyPreset(pick, engine.SettingsForTest());
    gui.Frame();
    EXPECT_EQ(state.preset_label, config.presets[pick].name);
}

TEST_F(PanelTest, UnknownLastPresetShowsTheFirstPreset) {
    // Set before the first frame, because that is when the window looks the remembered name up.
    // The lookup counts as done even when nothing matches, which the pending flag shows below.
    config.last_preset_name = "No Such Preset";
    state.selected_preset = 0;
    gui.Frame();
    EXPECT_EQ(state.selected_preset, 0);
    EXPECT_FALSE(state.first_preset_match_pending);
}

TEST_F(PanelTest, DeleteAsksFirstAndBuiltinsAreProtected) {
    gui.Frame();
    ASSERT_FALSE(config.presets.empty());
    ASSERT_TRUE(config.presets[0].is_builtin);
    // Taken before a user preset exists, this count is also the index the next saved preset gets,
    // since new ones go to the end of the list.
    const size_t builtins = config.presets.size();

    // A built-in preset: the button is disabled, no popup.
    state.selected_preset = 0;
    // The "Cancel" button exists only in the confirmation popup, so its absence shows that the
    // click opened nothing.
    gui.Click("Delete");
    EXPECT_FALSE(gui.Has("Cancel"));

    config.SaveUserPreset("Mine", engine.SettingsForTest());
    ASSERT_EQ(config.presets.size(), builtins + 1);
    state.selected_preset = static_cast<int>(builtins);
    gui.Click("Delete");
    ASSERT_TRUE(gui.Has("Cancel")) << "confirmation shown";
    EXPECT_EQ(config.presets.size(), builtins + 1) << "nothing deleted yet";
    gui.Click("Cancel");
    EXPECT_FALSE(gui.Has("Cancel"));
    EXPECT_EQ(config.presets.size(), builtins + 1);

    gui.Click("Delete");
    gui.Click("Confirm Delete");
    EXPECT_EQ(config.presets.size(), builtins);
    // The deleted preset was the last one, so its old index would now point past the end of the
    // list; the selection goes back to the first.
    EXPECT_EQ(state.selected_preset, 0);
    EXPECT_FALSE(gui.Has("Cancel"));
}

TEST_F(PanelTest, CarButtonsBindTheSelectedPresetAndEachBindingHasARemoveButton) {
    // Being static, the number keeps rising across calls and across repeated runs in one process,
    // so each car change carries a number of its own.
    static uint32_t sequence = 1000;
    auto driveCar = [&](const char* vehicle, const char* cls) {
        CarChange c;
        std::snprintf(c.vehicle_name, sizeof c.vehicle_name, "%s", vehicle);
        std::snprintf(c.class_name, sizeof c.class_name, "%s", cls);
        c.sequence = ++sequence;
        follower.OnCarChange(c, engine.SettingsForTest());
    };
    gui.Frame();
    // The name contains "=", which separates key and value in config.ini, and a two-byte UTF-8
    // character, so the binding and its remove button are tried with more than plain letters.
    const std::string vehicle = "Team=Pro #7 \xC3\x9C";
    if (!follower.HasCar()) {
        gui.Click("Use for this car");
        gui.Click("Use for this class");
        EXPECT_TRUE(config.car_presets.empty() && config.class_presets.empty()) << "disabled without a car";
    }

    driveCar(vehicle.c_str(), "LMGT3");
    state.selected_preset = 1;
    gui.Frame();
    gui.Click("Use for this car");
    // Comparing the whole map also shows that no other binding was added along the way.
    EXPECT_EQ(config.car_presets, (std::map<std::string, std::string>{{vehicle, config.presets[1].name}}));
    // A gain of 0.55 serves as this preset's fingerprint when it is applied automatically further
    // down.
    engine.SettingsForTest().gain = 0.55f;
    config.SaveUserPreset("Mine GT3", engine.SettingsForTest());
    const int mine = static_cast<int>(config.presets.size()) - 1;
    state.selected_preset = mine;
    gui.Frame();
    gui.Click("Use for this class");
    EXPECT_EQ(config.class_presets, (std::map<std::string, std::string>{{"LMGT3", "Mine GT3"}}));
    ASSERT_TRUE(gui.Has("Remove " + vehicle));
    ASSERT_TRUE(gui.Has("Remove class LMGT3"));
    EXPECT_NE(ReadTextFile("config.ini").find("[ClassPresets]\nLMGT3="), std::string::npos) << "saved";

    // An automatic apply selects its preset, which then shows unmodified.
    state.selected_preset = 0;
    // Overwrites the settings with another preset, so the 0.55 found after the car change must
    // come from the automatic apply and not be left over.
    config.ApplyPreset(0, engine.SettingsForTest());
    // This car has no binding of its own but shares the class, so the class binding decides.
    driveCar("Other GT3 #1", "LMGT3");
    gui.Frame();
    EXPECT_EQ(state.selected_preset, mine);
    EXPECT_FLOAT_EQ(engine.SettingsForTest().gain, 0.55f);
    EXPECT_EQ(state.preset_label, "Mine GT3");

    gui.Click("Remove " + vehicle);
    EXPECT_TRUE(config.car_presets.empty());
    EXPECT_EQ(config.class_presets.size(), 1u) << "only the one pressed";
    gui.Click("Remove class LMGT3");
    EXPECT_TRUE(config.class_presets.empty());
    EXPECT_FALSE(gui.Has("Remove class LMGT3"));
}

TEST_F(PanelTest, SaveNewSelectsThePresetAndClearsTheName) {
    gui.Frame();
    gui.Click("##NewPresetName");
    // The characters are only queued here. The field has the focus from the click before, and the
    // frames that follow move the text into the name buffer, which must happen before the save
    // button reads it.
    ImGui::GetIO().AddInputCharactersUTF8("Track Day");
    gui.Frames(2);
    gui.Click("Save New");
    ASSERT_GE(state.selected_preset, 0);
    EXPECT_EQ(config.presets[state.selected_preset].name, "Track Day");
    EXPECT_FALSE(config.presets[state.selected_preset].is_builtin);
    EXPECT_STREQ(state.new_preset_name, "");
}

TEST_F(PanelTest, ExportOffersThePresetNameAndCancelChangesNothing) {
    gui.Frame();
    const std::string file = (cwd.Dir() / "out.ini").string();
    // The fake platform answers file dialogs with this string, and an empty one stands for a
    // cancelled dialog.
    platform.dialog_answer.clear();  // cancel
    gui.Click("Export Selected...");
    EXPECT_EQ(platform.last_default_name, config.presets[state.selected_preset].name + ".ini");
    EXPECT_FALSE(std::filesystem::exists(file));

    platform.dialog_answer = file;
    gui.Click("Export Selected...");
    EXPECT_TRUE(std::filesystem::exists(file));

    // Importing the exported file adds it at the end of the list and selects it.
    const size_t before = config.presets.size();
    // The dialog answer still names the file just exported, so the import reads it back. A preset
    // of the same name is already in the list, and the import is still expected to add an entry.
    gui.Click("Import Preset...");
    ASSERT_EQ(config.presets.size(), before + 1);
    EXPECT_EQ(state.selected_preset, static_cast<int>(before));
}

TEST_F(PanelTest, GraphsSwitchRemembersTheSizeOfTheModeLeft) {
    // Gives the large mode a stored position and size that the switch must pass on unchanged to
    // the platform.
    config.win_pos_x = 120;
    config.win_pos_y = 80;
    config.win_w_large = 1300;
    config.win_h_large = 700;
    gui.Frame();
    gui.Click("Graphs");
    EXPECT_TRUE(config.show_graphs);
    ASSERT_EQ(platform.saved_modes.size(), 1u);
    EXPECT_FALSE(platform.saved_modes[0]) << "geometry saved for normal mode, the one left";
    ASSERT_EQ(platform.resized.size(), 1u);
    EXPECT_EQ(platform.resized[0].x, 120);
    EXPECT_EQ(platform.resized[0].y, 80);
    EXPECT_EQ(platform.resized[0].w, 1300);
    EXPECT_EQ(platform.resized[0].h, 700);
    EXPECT_EQ(SavedValue("show_graphs"), "1");
}

TEST_F(PanelTest, LoggingRowArmsAndDisarms) {
    gui.Frame();
    ASSERT_TRUE(gui.Has("START LOGGING"));
    gui.Hover("START LOGGING");
    const std::string tip = gui.Text("##Tooltip");
    EXPECT_NE(tip.find("compressed binary log (.bin)"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("CSV"), std::string::npos) << "the log is not a CSV file";
    gui.Click("START LOGGING");
    // The button follows the armed flag, not a running log: no session has been started in this
    // test, and it still turns into the stop button.
    EXPECT_TRUE(config.auto_start_logging);
    EXPECT_EQ(SavedValue("auto_start_logging"), "1");
    ASSERT_TRUE(gui.Has("STOP LOG"));
    gui.Click("STOP LOG");
    EXPECT_FALSE(config.auto_start_logging);
    EXPECT_EQ(SavedValue("auto_start_logging"), "0");
}

// The window edits its own settings record only: in any section, with graphs shown and during
// edits, the engine's settings (the force loop's) stay as they were until a copy is published.
TEST_F(PanelTest, WindowNeverWritesTheEnginesSettings) {
    // The window gets a settings record separate from the engine's, unlike in the fixture's own
    // setup where both are the same object. A write that went to the wrong one therefore becomes
    // visible.
    EngineSettings settings;
    Preset().Apply(settings);
    FFBEngine live{LoggedEngineServices()};
    Preset before;
    before.UpdateFromEngine(live.Settings());
    const bool invertBefore = live.SettingsForTest().invert_force;
    GuiFrameState frame;
    // Replaces the content set by the fixture. The callback holds references to locals of this
    // test, so no frame may be drawn once the test body has returned.
    gui.SetContent([&] {
        BuildFrame(frame,
                   WindowParts{config, settings, live, follower, places, platform_parts.game, *platform_parts.wheels,
                               telemetry, buttons, wheelTest},
                   platform, now_ns);
    });
    settings.slope_detection_enabled = true;
    settings.flatspot_suppression = true;
    config.show_graphs = true;
    ImGui::GetIO().DisplaySize.x = 1400;  // room for the graphs right of the main window
    gui.Frames(2);                        // the menu bar moves the work area from the second on
    Open("Advanced Settings");
    Open("Stationary Vibration Gate");
    Open("Telemetry Logger");
    Open("Advanced Slope Settings");
    // Confirms that the logger section and the graphs were really drawn; otherwise the test could
    // pass without having exercised them.
    ASSERT_TRUE(gui.Has("Log Path"));
    ASSERT_TRUE(gui.Has("Total Output"));
    const float gainBefore = settings.gain;
    gui.Hover("Master Gain");
    gui.PressKey(harness::kRight);
    gui.Click("##Invert FFB Signal");
    gui.Click("Enable Logging Logic");
    EXPECT_TRUE(config.auto_start_logging);
    // The edits must have landed in the window's record. Without this, unchanged engine settings
    // would prove nothing, since the clicks might simply have missed.
    EXPECT_NE(settings.gain, gainBefore);
    EXPECT_NE(settings.invert_force, invertBefore);
    Preset after;
    after.UpdateFromEngine(live.Settings());
    EXPECT_TRUE(after.Equals(before));
    EXPECT_EQ(live.SettingsForTest().invert_force, invertBefore);
}

TEST(LogSizeText, SwitchesToMegabytesAtOneMebibyte) {
    EXPECT_EQ(LogSizeText(10, 0), "10 f (0 KB)");
    // One byte below the switch is 1023.999 KB, which rounds to 1024 KB; one byte more gives 1.0
    // MB. In the last case, 5 MiB plus half a MiB gives 5.5.
    EXPECT_EQ(LogSizeText(12, 1048575), "12 f (1024 KB)");
    EXPECT_EQ(LogSizeText(12, 1048576), "12 f (1.0 MB)");
    EXPECT_EQ(LogSizeText(99, 5 * 1048576 + 524288), "99 f (5.5 MB)");
}

TEST_F(PanelTest, RememberedWheelIsSelectedOnTheFirstFrame) {
    DirectInputFFB& wheel = *platform_parts.wheels;
    wheel.Init(nullptr);
    // Starts with no device held, so the wheel found active after the frame must have been
    // selected by the window from the remembered GUID.
    wheel.ReleaseDevice();
    config.last_device_guid = DirectInputFFB::GuidToString(kVirtualWheelGuid);
    gui.Frame();
    // Guards the index below: -1 means that no device is selected.
    ASSERT_GE(state.selected_device, 0);
    EXPECT_EQ(state.devices[state.selected_device].name, kVirtualWheelName);
    EXPECT_TRUE(wheel.IsActive());

    // Rescan forgets the choice in the combo but the wheel keeps its force.
    gui.Click("Rescan");
    EXPECT_EQ(state.selected_device, -1);
    EXPECT_TRUE(wheel.IsActive());
    gui.Click("Unbind");
    EXPECT_FALSE(wheel.IsActive());
    wheel.Shutdown();
}

}  // namespace

namespace {

TEST_F(PanelTest, LoadCorrectionsShownOnceUntilDismissed) {
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // Load reads it. One line holds a number that gets corrected, the other text that is no number
    // at all.
    std::ofstream("config.ini") << "understeer=-5\ngain=abc\n";
    config.Load(engine.SettingsForTest(), "config.ini");
    gui.Frames(2);
    ASSERT_TRUE(gui.Has("Dismiss##LoadCorrections"));
    // The rows below make room for it rather than being covered.
    EXPECT_GT(gui.Rect("FFB Device").Min.y, gui.Rect("Dismiss##LoadCorrections").Max.y);
    gui.Click("Dismiss##LoadCorrections");
    gui.Frames(2);
    EXPECT_FALSE(gui.Has("Dismiss##LoadCorrections"));

    // A preset imported later with a value beyond its panel row brings the notice back.
    std::ofstream("typo.ini") << "[Preset:Typo]\napp_version=0.7.197\ngain=50\n";
    // The import succeeds although gain=50 is far above the slider's maximum of 2; the value is
    // reported in the notice, not treated as a failed import.
    ASSERT_TRUE(config.ImportPreset("typo.ini", engine.SettingsForTest()));
    gui.Frames(2);
    EXPECT_TRUE(gui.Has("Dismiss##LoadCorrections"));

    // Opening the stream truncates the file, so the bad lines are gone and this load finds nothing
    // to correct.
    std::ofstream("config.ini") << "understeer=0.5\n";
    config.Load(engine.SettingsForTest(), "config.ini");  // leaves no list behind for the other tests
}

}  // namespace
