// The status lines: each situation names its reason and the next step.
#include "core/DriverStatus.h"
#include "io/DiResult.h"
#include "io/WheelModeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-built facts to GameStatusText and DeviceStatusText and searches the returned line for
// expected fragments. ExpectAll does the search for both tests: fragments may stand anywhere and
// in any order, so the wording around them can change freely, and a miss prints the case name with
// the whole line. Where nothing needs saying, the text must be exactly empty.
void ExpectAll(const std::string& text, const std::vector<std::string>& words, const char* name) {
    for (const std::string& w : words) EXPECT_NE(text.find(w), std::string::npos) << name << ": " << text;
}

}  // namespace

TEST(DriverStatus, GameSituations) {
    EXPECT_EQ(GameStatusText({true, true, ""}), "");
    ExpectAll(GameStatusText({false, false, ""}), {"Game not running", "start Le Mans Ultimate"}, "never");
    // Only the second flag and the reason differ from the call above; the last check of this test
    // shows that the flag alone is enough for "exited".
    ExpectAll(GameStatusText({false, true, "the bridge removed its file (the game ended)"}),
              {"Game exited: the bridge removed its file (the game ended). Waiting for it;", "by itself"}, "exited");
    // Without a reason the sentence must close right after "exited", with no dangling colon;
    // position 0 also pins it to the start of the line.
    EXPECT_EQ(GameStatusText({false, true, ""}).find("Game exited. Waiting"), 0u);
}

TEST(DriverStatus, WheelSituations) {
    struct Case {
        const char* name;
        // Designated initialisers leave unnamed fields at their defaults, and C++ wants them in
        // the order DeviceFacts declares them.
        DeviceFacts facts;
        std::vector<std::string> says;
    } cases[] = {
        {"no wheel at all", {.wheelsListed = 0}, {"No wheel found", "plug in the wheel", "Rescan", "Virtual Wheel"}},
        {"no wheel, headless", {.headless = true}, {"No wheel found", "last_device_guid"}},
        {"remembered one absent",
         {.wheelsListed = 1, .remembered = true},
         {"The remembered wheel is not plugged in", "Rescan"}},
        {"remembered one absent, headless",
         {.headless = true, .remembered = true},
         {"The remembered wheel is not plugged in", "picks it up by itself"}},
        {"permission",
         {.wheelsListed = 0, .denied = 3, .remembered = true},
         {"Permission denied on 3 force-feedback device(s)", "udev rule", "/usr/share/doc/rimtor/wheels.md",
          "docs/wheels.md"}},
        {"present but not opened",
         {.wheelsListed = 1, .remembered = true, .rememberedListed = true},
         {"could not be opened", "[DI]"}},
        {"none chosen", {.wheelsListed = 2}, {"No wheel chosen", "FFB Device"}},
        {"lost", {.active = true, .updateFailure = di::kInputLost}, {"Wheel lost", "cable", "by itself"}},
        {"unplugged", {.active = true, .updateFailure = di::kUnplugged}, {"Wheel lost", "not plugged in"}},
        {"taken by the game", {.active = true, .updateFailure = di::kNotExclusiveAcquired}, {WheelTakenStatusText()}},
    };
    for (const Case& c : cases) ExpectAll(DeviceStatusText(c.facts), c.says, c.name);
    EXPECT_EQ(DeviceStatusText({.active = true}), "") << "a working wheel needs no line";
}
