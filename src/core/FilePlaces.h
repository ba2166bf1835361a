#pragma once
// Where config.ini, imgui.ini and the logs live. One rule per process, chosen from the command
// line at start-up and fixed from then on:
//   default          the working directory (portable use, the Windows zip)
//   --config-dir DIR DIR for everything; a relative log_path is taken relative to DIR
//   --user-dirs      the platform's per-user places (XDG on Linux, %APPDATA% on Windows); a
//                    relative log_path is taken relative to the per-user state directory
// --config-dir wins over --user-dirs when both are given.
#include <functional>
#include <optional>
#include <string>

enum class FilePlaceRule { WorkingDirectory, ConfigDir, UserDirs };

struct FilePlaces {
    FilePlaceRule rule = FilePlaceRule::WorkingDirectory;
    std::string configDir;  // empty: the working directory
    std::string logBase;    // what a relative log_path is relative to; empty: the working directory
    std::string configFile = "config.ini";
    std::string imguiIni = "imgui.ini";

    // The directory the logs go to for this log_path setting. Under the default rule the setting
    // is used as written, so "" still means the working directory.
    std::string LogDirectory(const std::string& logPath) const;
    // One line for the debug log and --help.
    std::string Describe() const;
};

// Reads an environment variable; null when unset. Tests hand in a table.
using EnvLookup = std::function<const char*(const char*)>;

struct UserDirs {
    std::string config;  // config.ini and imgui.ini
    std::string state;   // the base of a relative log_path
};

// The platform's per-user places for Rimtor (FilePlaces_posix.cpp / FilePlaces_win32.cpp);
// nothing, with the reason in `problem`, when the environment names no home.
std::optional<UserDirs> PlatformUserDirs(const EnvLookup& env, std::string& problem);

struct FilePlaceChoice {
    FilePlaces places;
    std::string problem;  // set when the request could not be honoured (the default rule is used)
};

// The one function that decides. Relative directories are made absolute against the working
// directory at start, so nothing moves if the process changes directory later.
FilePlaceChoice ChooseFilePlaces(int argc, const char* const* argv, const EnvLookup& env);

// The real environment.
EnvLookup ProcessEnvironment();

// Creates the configuration directory and the default log directory when they are missing.
bool CreateFilePlaces(const FilePlaces& places, std::string& problem);
