#pragma once
// The bridge's lines: on its console, and from OpenBridgeLog on also in its log file. Under Proton
// nobody sees the console (Proton gives console programs one of their own), so the file is where a
// user finds them.
#include <cstdio>
#include <string>

// Opens rimtor_bridge<suffix>.log in Rimtor's per-user log folder (the previous run's log is kept
// beside it) and sends everything printed on std::cout there too, so the lines of the game
// connection's own log reach the file as well. Returns the log's Linux path, or empty with the
// reason in `problem`.
std::string OpenBridgeLog(const std::string& nameSuffix, std::string& problem);

// Progress lines: the console unless quiet, the log always.
void SetBridgeQuiet(bool quiet);
void Say(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
// Connection lines and errors, also with --quiet.
void Tell(FILE* to, const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
