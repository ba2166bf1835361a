#pragma once
// How the analyzer is started where programs take an argument vector: a terminal emulator runs
// it, and every path is one argument of its own, never text for a shell.
#include <string>
#include <vector>

// The command the terminal runs: the analyzer with PYTHONPATH set to `toolDir` on `logPath`,
// then a wait for Enter.
std::vector<std::string> AnalyzerCommand(const std::string& toolDir, const std::string& logPath);

// The terminal emulator's argv around `command`, for the first terminal found on PATH; empty
// when none is installed.
std::vector<std::string> TerminalCommand(const std::vector<std::string>& command);
