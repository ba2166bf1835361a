#pragma once
#include <cstring>
#include <string>

// "--headless" anywhere among the arguments, compared whole and case-sensitively.
inline bool IsHeadlessRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return true;
    }
    return false;
}

// The value after `option` ("--game-name-suffix S"), or empty. For side-by-side test runs, which
// give the game's objects (and the bridge's file) names of their own.
inline const char* OptionValue(int argc, const char* const* argv, const char* option) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], option) == 0) return argv[i + 1];
    }
    return "";
}

// "--no-realtime": the force-loop thread does not ask for real-time priority.
inline bool IsNoRealtimeRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--no-realtime") == 0) return true;
    }
    return false;
}

// The value of "--wheel-trace FILE": null when the option is absent, "" when no value follows.
inline const char* WheelTracePath(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--wheel-trace") == 0)
            return i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
    }
    return nullptr;
}

// "--test-wheel": push the remembered wheel right, then left, say what it should have done, and
// exit. Runs without a window.
inline bool IsWheelTestRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--test-wheel") == 0) return true;
    }
    return false;
}

// What the command line asks for before anything is started.
enum class CommandLineAction { Run, Help, Version, ListWheels, Error };

struct CommandLineCheck {
    CommandLineAction action = CommandLineAction::Run;
    std::string message;  // for Error: what was wrong, one line
};

// Exit codes besides 0 (clean shutdown) and 1 (fatal error, no window in window mode).
inline constexpr int kExitUsage = 2;

// Checks every argument against the options the program knows. The option values (the DIR of
// "--config-dir DIR") are taken as values whatever they look like, except one of the program's own
// options: that value was forgotten. A missing or empty value is an error, as is an unknown option.
// --help wins over --version, both over --list-wheels, and all three over an error, so
// "rimtor --bogus --help" still shows the help.
CommandLineCheck CheckCommandLine(int argc, const char* const* argv);

// The text of --help: usage, options and the files the program uses.
std::string HelpText();

// "rimtor <version>" for --version.
std::string VersionText();
