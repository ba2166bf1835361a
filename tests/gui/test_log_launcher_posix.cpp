// "Analyze last log" where programs take an argument vector: a terminal emulator runs the
// analyzer, and no character of the log path reaches a shell.
#include "LauncherFixture.h"

#include "gui/AnalyzerCommand.h"
#include "gui/LogAnalyzerLauncher.h"
#include "gui/ProcessSpawn.h"

#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST_F(LauncherTest, LogPathWithShellCharactersReachesTheToolAsOneArgument) {
    const fs::path tools = dir_ / "tools";
    FakeAnalyzer(tools);
    const std::string log = (dir_ / "rimtor_log_Spa \"24h\" & $HOME; touch PWNED `id` 'x'.bin").string();
    Touch(log, 1);

    std::string out;
    int exitCode = -1;
    ASSERT_TRUE(RunAndCapture(AnalyzerCommand(tools.string(), log), out, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadTextFile(tools / "rimtor_log_analyzer" / "args.txt"), "analyze-full\n--open\n" + log);
    // A shell that parsed the name would have run its touch command and left this file.
    EXPECT_FALSE(fs::exists(dir_ / "PWNED"));
    EXPECT_NE(out.find("Press Enter"), std::string::npos) << "the window waits for a key";
}

TEST_F(LauncherTest, MenuActionStartsTheTerminalOnTheNewestLog) {
    // A stand-in terminal emulator, alone on PATH so that no installed terminal comes first, that
    // runs what follows its "-e".
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    {
        std::ofstream t(bin / "xterm");
        // The shift drops "-e", and "$@" keeps each argument whole. Input from /dev/null ends a
        // wait for a key at once.
        t << "#!/bin/sh\nshift\nexec \"$@\" </dev/null >/dev/null 2>&1\n";
    }
    fs::permissions(bin / "xterm", fs::perms::owner_all);
    // Copied into a string, because setenv may invalidate the pointer from getenv.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);

    FakeAnalyzer(dir_ / "tools");
    Touch(dir_ / "logs" / "rimtor_log_a.bin", 100);
    Touch(dir_ / "logs" / "rimtor_log_b $(touch PWNED).bin", 1);
    const std::string problem = AnalyzeLastLog("logs");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(problem, "");

    const fs::path args = dir_ / "tools" / "rimtor_log_analyzer" / "args.txt";
    // AnalyzeLastLog can return before the analyzer has run, so this polls for up to 100 x 50 ms,
    // five seconds.
    for (int i = 0; i < 100 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The file can exist before its content is complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadTextFile(args), "analyze-full\n--open\nlogs/rimtor_log_b $(touch PWNED).bin");
    EXPECT_FALSE(fs::exists(dir_ / "PWNED"));
}

TEST_F(LauncherTest, NoTerminalIsReportedInsteadOfFailingSilently) {
    Touch(dir_ / "rimtor_log_a.bin", 1);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    const std::string problem = AnalyzeLastLog("");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_NE(problem.find("No terminal emulator"), std::string::npos);
}

}  // namespace
