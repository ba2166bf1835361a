// "Analyze last log" under Windows: the menu action finds the newest log and starts the command
// interpreter's console on it. A stand-in "python.exe" first in the command search records what
// the console hands the analyzer.
#include "LauncherFixture.h"

#include "gui/ExecutableDirectory.h"
#include "gui/LogAnalyzerLauncher.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

TEST_F(LauncherTest, MenuActionOpensTheConsoleOnTheNewestLog) {
    const fs::path standIn = fs::path(ExecutableDirectory()) / "standin";
    ASSERT_TRUE(fs::exists(standIn / "python.exe")) << standIn;
    const fs::path record = dir_ / "record.txt";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (standIn.string() + ";" + oldPath).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("RIMTOR_STANDIN_RECORD", record.string().c_str()));

    fs::create_directories("tools/rimtor_log_analyzer");
    const std::string newest = "rimtor_log_b & mkdir PWNED & %OS% ^!.bin";
    Touch(fs::path("logs") / "rimtor_log_a.bin", 100);
    Touch(fs::path("logs") / newest, 1);
    const std::string problem = AnalyzeLastLog("logs");
    SetEnvironmentVariableA("PATH", oldPath.c_str());
    EXPECT_EQ(problem, "");

    const std::string got = ReadTextFileWhenThere(record);
    EXPECT_NE(got.find("PYTHONPATH=tools\n"), std::string::npos) << got;
    EXPECT_NE(got.find("RIMTOR_ANALYZE_LOG=" + (fs::path("logs") / newest).string() + "\n"), std::string::npos) << got;
    EXPECT_FALSE(fs::exists("PWNED"));
}

}  // namespace
