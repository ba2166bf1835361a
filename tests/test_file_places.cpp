// Where config.ini, imgui.ini and the logs go, from the command line and the environment: the
// working directory by default, --config-dir DIR, and the XDG per-user places with --user-dirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/FilePlaces.h"
#include "support/TempCwd.h"

namespace {

namespace fs = std::filesystem;

// One row of the table: the arguments after the program name and the whole environment go in, and
// the remaining fields are what ChooseFilePlaces must give back. The rule and the three paths are
// checked separately, so a row that picks the right rule but builds a wrong path still fails.
struct PlacesCase {
    const char* name;
    std::vector<const char*> args;
    std::map<std::string, std::string> env;
    FilePlaceRule rule;
    std::string configFile;  // "" where the rule is the working directory's
    std::string imguiIni;
    std::string logsDir;  // the default log_path "logs/"
    // Whether choice.problem must hold a message. The rule alone does not tell: "default" and "no
    // home" both end at WorkingDirectory, but only the second expects a message.
    bool problem;
};

// The lambda keeps a reference to env and hands out pointers into its strings, so the map must
// outlive every lookup. With TableEnv({}) the temporary map lasts until the end of the full
// expression, which covers only lookups made during that call.
EnvLookup TableEnv(const std::map<std::string, std::string>& env) {
    return [&env](const char* name) -> const char* {
        auto it = env.find(name);
        // An unset variable gives null, as getenv does, while one set to "" gives an empty string.
        // The row with an empty XDG_STATE_HOME therefore tests something other than an unset
        // variable.
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

TEST(FilePlaces, ChosenFromTheCommandLineAndEnvironment) {
    // Only HOME is set, so a --user-dirs row using this map has to derive both bases from it.
    const std::map<std::string, std::string> home{{"HOME", "/home/u"}};
    const PlacesCase cases[] = {
        {"default", {"--headless"}, home, FilePlaceRule::WorkingDirectory, "config.ini", "imgui.ini", "logs/", false},
        {"config dir",
         {"--config-dir", "/srv/rt", "--headless"},
         home,
         FilePlaceRule::ConfigDir,
         "/srv/rt/config.ini",
         "/srv/rt/imgui.ini",
         "/srv/rt/logs/",
         false},
        {"config dir with =",
         {"--config-dir=/srv/rt"},
         home,
         FilePlaceRule::ConfigDir,
         "/srv/rt/config.ini",
         "/srv/rt/imgui.ini",
         "/srv/rt/logs/",
         false},
        {"user dirs, XDG defaults",
         {"--user-dirs"},
         home,
         FilePlaceRule::UserDirs,
         "/home/u/.config/rimtor/config.ini",
         "/home/u/.config/rimtor/imgui.ini",
         "/home/u/.local/state/rimtor/logs/",
         false},
        {"user dirs, XDG set",
         {"--user-dirs"},
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_STATE_HOME", "/x/state"}},
         FilePlaceRule::UserDirs,
         "/x/conf/rimtor/config.ini",
         "/x/conf/rimtor/imgui.ini",
         "/x/state/rimtor/logs/",
         false},
        // The base-directory rule ignores relative and empty values.
        {"user dirs, XDG relative or empty",
         {"--user-dirs"},
         {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_STATE_HOME", ""}},
         FilePlaceRule::UserDirs,
         "/home/u/.config/rimtor/config.ini",
         "/home/u/.config/rimtor/imgui.ini",
         "/home/u/.local/state/rimtor/logs/",
         false},
        {"config dir wins",
         {"--user-dirs", "--config-dir", "/srv/rt"},
         home,
         FilePlaceRule::ConfigDir,
         "/srv/rt/config.ini",
         "/srv/rt/imgui.ini",
         "/srv/rt/logs/",
         false},
        {"no home", {"--user-dirs"}, {}, FilePlaceRule::WorkingDirectory, "config.ini", "imgui.ini", "logs/", true},
        {"config dir without a value",
         {"--headless", "--config-dir"},
         home,
         FilePlaceRule::WorkingDirectory,
         "config.ini",
         "imgui.ini",
         "logs/",
         true},
        {"other spellings are unknown arguments",
         {"--User-dirs", "-user-dirs", "--user-dirs=1"},
         home,
         FilePlaceRule::WorkingDirectory,
         "config.ini",
         "imgui.ini",
         "logs/",
         false},
    };
    for (const PlacesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The program name takes index 0 as in main, but no null pointer closes the array, so the
        // count is its only end. The row ending in --config-dir relies on that count being
        // respected when the value is looked for.
        std::vector<const char*> argv{"rimtor"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // data() is taken after the insert, which may have moved the elements.
        const FilePlaceChoice choice = ChooseFilePlaces(static_cast<int>(argv.size()), argv.data(), TableEnv(c.env));
        EXPECT_EQ(choice.places.rule, c.rule);
        EXPECT_EQ(choice.places.configFile, c.configFile);
        EXPECT_EQ(choice.places.imguiIni, c.imguiIni);
        // Paths are compared as text, so the trailing slash of "logs/" has to survive the joining:
        // "/srv/rt/logs" would fail.
        EXPECT_EQ(choice.places.LogDirectory("logs/"), c.logsDir);
        EXPECT_EQ(!choice.problem.empty(), c.problem) << choice.problem;
    }
}

// A relative log_path follows the chosen base; an absolute one is used as written; under the
// default rule the setting keeps its old meaning (relative to the working directory, "" = it).
TEST(FilePlaces, LogPathResolvesAgainstTheChosenBase) {
    const std::map<std::string, std::string> env{{"HOME", "/home/u"}};
    const char* userDirs[] = {"rimtor", "--user-dirs"};
    const char* none[] = {"rimtor"};
    const FilePlaces user = ChooseFilePlaces(2, userDirs, TableEnv(env)).places;
    const FilePlaces cwd = ChooseFilePlaces(1, none, TableEnv(env)).places;
    // Logs go under the state base, not the .config one that holds the two ini files.
    EXPECT_EQ(user.LogDirectory("telemetry"), "/home/u/.local/state/rimtor/telemetry");
    EXPECT_EQ(user.LogDirectory("/data/laps"), "/data/laps");
    // An empty setting means the base itself, with no slash added at the end.
    EXPECT_EQ(user.LogDirectory(""), "/home/u/.local/state/rimtor");
    EXPECT_EQ(cwd.LogDirectory("telemetry"), "telemetry");
    EXPECT_EQ(cwd.LogDirectory(""), "");
}

// A relative --config-dir means the directory at start-up, and both places are created.
TEST(FilePlaces, RelativeConfigDirIsFixedAtStartAndCreated) {
    // Set up before the choice is made, because the relative argument has to resolve against the
    // same directory that cwd.Dir() reports.
    TempCwd cwd;
    const char* argv[] = {"rimtor", "--config-dir", "portable/rimtor"};
    const FilePlaceChoice choice = ChooseFilePlaces(3, argv, TableEnv({}));
    const fs::path expected = cwd.Dir() / "portable" / "rimtor";
    EXPECT_EQ(choice.places.configFile, (expected / "config.ini").string());
    std::string problem;
    ASSERT_TRUE(CreateFilePlaces(choice.places, problem)) << problem;
    EXPECT_TRUE(fs::is_directory(expected));

    // A file where the directory should be is reported, not thrown.
    const char* blocked[] = {"rimtor", "--config-dir", "afile/sub"};
    { std::ofstream("afile") << "x"; }
    // A regular file named afile cannot have a subdirectory, so creation must fail through the
    // return value, and the message must name the path that blocked it.
    EXPECT_FALSE(CreateFilePlaces(ChooseFilePlaces(3, blocked, TableEnv({})).places, problem));
    EXPECT_NE(problem.find("afile"), std::string::npos) << problem;
}

}  // namespace
