#pragma once
// Where the bridge keeps its log. Under Proton the bridge's console is a console of its own that
// nobody sees, so its lines also go to a file beside the debug logs of `rimtor --user-dirs`, where
// a user looks for Rimtor's logs anyway. All paths here are Linux paths: the bridge runs under Wine
// but writes to the Linux side.
#include <string>

// The directory of the debug logs under --user-dirs: $XDG_STATE_HOME/rimtor/logs, or
// $HOME/.local/state/rimtor/logs when XDG_STATE_HOME is unset, empty or relative (the XDG rule).
// Empty when neither gives an absolute path.
std::string BridgeLogDirectory(const char* xdgStateHome, const char* home);

// "rimtor_bridge" + suffix + ".log": bridges with different name suffixes keep separate logs, and
// the name never matches the debug logs that Rimtor prunes.
std::string BridgeLogFileName(const std::string& nameSuffix);
// The log of the run before this one.
std::string BridgePreviousLogFileName(const std::string& nameSuffix);

// A Linux path as Wine reaches it from a Windows program: \\?\unix\dev\shm\x for /dev/shm/x.
std::string WinePathOfUnixPath(const std::string& unixPath);
