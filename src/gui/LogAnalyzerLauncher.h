#pragma once
// "Logs" > "Analyze last log": find the newest telemetry log and open the external analyzer on it
// in a terminal window of its own. The program neither waits for the tool nor reads its results.
#include <string>

// The newest file in `logPath` (the working directory when empty) whose name starts with
// "rimtor_log_" and ends in ".bin" or ".csv"; of equal times the first met wins. False when the
// directory is missing or holds none. File-system errors are reported on standard error.
bool FindNewestLog(const std::string& logPath, std::string& found);

// Where the analyzer package lives: beside the executable ("<exeDir>/tools") when
// rimtor_log_analyzer is there, else where an installation puts it ("<exeDir>/../share/rimtor/
// tools"), else "tools", "../tools" or "../../tools" relative to the working directory when the
// package is there, else in the source tree above a build directory ("<exeDir>/../tools",
// "<exeDir>/../../tools"), else the one beside the executable.
std::string FindToolDirectory(const std::string& exeDir);

// Opens the analyzer on `logPath` in a console window of its own and returns at once. False,
// with a text for the window in `problem`, when nothing could be started. Platform-specific.
bool StartAnalyzer(const std::string& toolDir, const std::string& logPath, std::string& problem);

// What the window says when `logPath` holds no telemetry log yet: where it looked, what to do.
std::string NoLogYetText(const std::string& logPath);

// The whole menu action. Returns a text for the window when there is no log yet or nothing could
// be started (no terminal emulator), else empty.
std::string AnalyzeLastLog(const std::string& logPath);
