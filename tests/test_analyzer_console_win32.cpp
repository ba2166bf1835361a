// The analyzer's console through the real command interpreter under Windows: a stand-in
// "python.exe" found on PATH records what arrives. Paths full of the interpreter's special
// characters must reach it unchanged, and an inherited PYTHONPATH must give way to the tool's.
#include "core/AnalyzerConsole.h"
#include "support/TextFiles.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

fs::path ExecutableDirectory() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

TEST(AnalyzerConsoleWin32, PathsWithTheInterpretersSpecialCharactersArriveUnchanged) {
    const fs::path standIn = ExecutableDirectory() / "standin";
    ASSERT_TRUE(fs::exists(standIn / "python.exe")) << standIn;
    const fs::path record = fs::temp_directory_path() / ("rimtor_console_" + std::to_string(GetCurrentProcessId()));
    fs::remove(record);

    // The stand-in comes first in the command search; a stale PYTHONPATH is inherited.
    const std::string path = standIn.string() + ";" + std::getenv("PATH");
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", path.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("PYTHONPATH", "C:\\stale"));
    ASSERT_TRUE(SetEnvironmentVariableA("RIMTOR_STANDIN_RECORD", record.string().c_str()));

    const std::string toolDir = "C:\\Rimtor & Co (test)\\100% ^ !OS! %OS%\\tools";
    const std::string logPath =
        "C:\\Rimtor\\logs\\rimtor_log_2026 Spa & echo pwned ^& | more > x \"q\" %PATH% !OS! ^^.bin";
    std::string problem = "left over";
    ASSERT_TRUE(StartInNewConsole(AnalyzerConsoleLaunch(toolDir, logPath), problem)) << problem;
    EXPECT_TRUE(problem.empty());

    const std::string got = ReadTextFileWhenThere(record);
    EXPECT_EQ(got, std::string("argc=3\n") + "arg=-c\n" + "arg=" + kAnalyzeSnippet + "\n" + "PYTHONPATH=" + toolDir +
                       "\n" + "RIMTOR_ANALYZE_LOG=" + logPath + "\n");
    fs::remove(record);
}

}  // namespace
