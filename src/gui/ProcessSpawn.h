#pragma once
// Starting other programs from the window with an argument vector: nothing here goes through a
// shell, so a path with spaces, quotes, "&" or "$" is always one literal argument.
#include <string>
#include <vector>

// Full path of `program` found on PATH (or `program` itself when it holds a '/' and is
// executable); empty when there is none.
std::string FindProgram(const std::string& program);

// Starts argv[0] (searched on PATH) detached from this process; returns once it is started.
bool SpawnDetached(const std::vector<std::string>& argv);

// Runs argv[0] to its end (standard input empty) and collects its standard output. False when
// it could not be started.
bool RunAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode);
