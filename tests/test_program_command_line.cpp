// The real program's answers to its command line, and to a window that cannot be opened.
#include "SimProcess.h"
#include "base/Version.h"
#include "support/TempCwd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A program that could not be started keeps the exit code -1 and empty output, which matches none
// of the codes the tests expect (0, 1 and 2), so a failed start shows up as a failed check.
struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs the program in a fresh working directory and waits for its end (killed after a minute).
Outcome RunProgram(const std::vector<std::string>& args) {
    // Declared first, so it outlives the child and the reading of out.txt, which lies inside this
    // directory.
    TempCwd cwd("rimtor_cmdline_");
    const std::string out = (cwd.Dir() / "out.txt").string();
    std::vector<std::string> argv{std::string(RIMTOR_BINARY_DIR) + "/rimtor"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess p;
    Outcome o;
    if (!p.Start(argv, cwd.Dir().string(), out)) return o;
    // 6000 polls of 10 ms add up to the minute; a program that ends by itself leaves the loop at
    // the next poll.
    for (int i = 0; i < 6000 && !p.Exited(); ++i) usleep(10000);
    // Reached both after a normal end and after the timeout, and before the exit code is read.
    p.Stop(SIGKILL, 0);
    o.exitCode = p.ExitCode();
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    o.output = text.str();
    return o;
}

}  // namespace

TEST(ProgramCommandLine, HelpVersionAndUnknownOptionsEndAtOnce) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } cases[] = {
        {{"--help"}, 0, "Usage: rimtor"},
        {{"--headless", "--help"}, 0, "--config-dir DIR"},
        {{"--version"}, 0, std::string("rimtor ") + kAppVersion},
        {{"--list-wheels"}, 0, " wheel(s) listed."},
        {{"--headles"}, 2, "unknown option '--headles'"},
        {{"--headless", "--bogus"}, 2, "rimtor --help"},
        {{"--headless", "--config-dir"}, 2, "rimtor: --config-dir needs a directory"},
        {{"--headless", "--game-name-suffix"}, 2, "rimtor: --game-name-suffix needs a suffix"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunProgram(c.args);
        // Needs at least one argument per case. With a single one, both halves name the same
        // option.
        const std::string shown = c.args[0] + " " + c.args.back();
        EXPECT_EQ(o.exitCode, c.exitCode) << shown << ": " << o.output;
        EXPECT_NE(o.output.find(c.says), std::string::npos) << shown << ": " << o.output;
        // Nothing was started: no debug log, no config.ini written.
        EXPECT_EQ(o.output.find("Application Started"), std::string::npos) << o.output;
    }
}

// The display variables are removed from the test process before the child is started. Standard
// error shares the output file, so both messages can be searched in one string.
TEST(ProgramCommandLine, WindowModeWithoutDisplayFailsAndPointsToHeadless) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Holds the configuration only; RunProgram makes a separate working directory of its own.
    TempCwd dir("rimtor_nodisplay_");
    const Outcome o = RunProgram({"--config-dir", dir.Dir().string()});
    EXPECT_EQ(o.exitCode, 1) << o.output;
    EXPECT_NE(o.output.find("Failed to initialize GUI."), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("--headless"), std::string::npos) << o.output;
}
