// The bridge writes its log beside the debug logs of `rimtor --user-dirs`: the two must agree on
// that folder for every environment, or a user is sent to look in the wrong place.
#include "BridgeLogPlace.h"

#include "core/FilePlaces.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A name missing from the map is an unset variable, while one mapped to "" is set but empty; the
// cases need both.
struct PlaceCase {
    const char* what;
    std::map<std::string, std::string> env;
};

// The expected folder is computed by rimtor's own rule and not spelled out, so a change on either
// side alone fails here.
TEST(BridgeLogPlace, IsTheFolderOfRimtorsUserDirsDebugLogs) {
    const PlaceCase cases[] = {
        {"HOME only", {{"HOME", "/home/ana"}}},
        {"HOME with a trailing slash", {{"HOME", "/home/ana/"}}},
        {"XDG_STATE_HOME wins", {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "/srv/state"}}},
        {"XDG_STATE_HOME with a trailing slash", {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "/srv/state/"}}},
        {"an empty XDG_STATE_HOME is unset", {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", ""}}},
        {"a relative XDG_STATE_HOME is unset", {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "state"}}},
        {"a home with spaces and UTF-8", {{"HOME", "/home/Jos\xC3\xA9 M"}}},
    };
    for (const PlaceCase& c : cases) {
        // Answers like getenv, with null for an unset name. The pointer belongs to the case's map,
        // which outlives its use.
        const EnvLookup env = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const char* argv[] = {"rimtor", "--user-dirs"};
        const FilePlaceChoice rimtor = ChooseFilePlaces(2, argv, env);
        // Under another rule the comparison below would be with the wrong folder, so the case
        // stops here.
        ASSERT_EQ(rimtor.places.rule, FilePlaceRule::UserDirs) << c.what;
        EXPECT_EQ(BridgeLogDirectory(env("XDG_STATE_HOME"), env("HOME")), rimtor.places.LogDirectory("logs")) << c.what;
    }
}

// Null, empty and relative values count alike: the result is an empty string, never a relative
// path.
TEST(BridgeLogPlace, NoAbsoluteHomeGivesNoFolder) {
    EXPECT_EQ(BridgeLogDirectory(nullptr, nullptr), "");
    EXPECT_EQ(BridgeLogDirectory("", ""), "");
    EXPECT_EQ(BridgeLogDirectory("state", "home"), "");
}

TEST(BridgeLogPlace, NamesAndWinePaths) {
    EXPECT_EQ(BridgeLogFileName(""), "rimtor_bridge.log");
    EXPECT_EQ(BridgeLogFileName("_t1"), "rimtor_bridge_t1.log");
    // The previous log needs a name of its own under the same suffix, or the two would be one
    // file.
    EXPECT_NE(BridgePreviousLogFileName("_t1"), BridgeLogFileName("_t1"));
    EXPECT_EQ(WinePathOfUnixPath("/dev/shm/RimtorBridge_LMU_Data"), "\\\\?\\unix\\dev\\shm\\RimtorBridge_LMU_Data");
}

}  // namespace
