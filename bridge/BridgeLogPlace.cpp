/*
 * Works out the bridge's log folder and file names as Linux paths, and respells Linux paths for
 * Wine, by string work alone: no file is touched.
 */
#include "BridgeLogPlace.h"

namespace {

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// `base` + "/" + `rest`, without doubling a slash that `base` ends with.
std::string Join(std::string base, const char* rest) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // A base of "/" keeps its one slash in the loop above and gets no second: a home of "/" gives
    // /.local/state/rimtor/logs.
    if (base != "/") base += '/';
    return base + rest;
}

}  // namespace

std::string BridgeLogDirectory(const char* xdgStateHome, const char* home) {
    if (IsAbsolute(xdgStateHome)) return Join(xdgStateHome, "rimtor/logs");
    if (IsAbsolute(home)) return Join(home, ".local/state/rimtor/logs");
    return {};
}

std::string BridgeLogFileName(const std::string& nameSuffix) { return "rimtor_bridge" + nameSuffix + ".log"; }

std::string BridgePreviousLogFileName(const std::string& nameSuffix) {
    return "rimtor_bridge" + nameSuffix + ".previous.log";
}

std::string WinePathOfUnixPath(const std::string& unixPath) {
    std::string out = "\\\\?\\unix";
    for (char c : unixPath) out += c == '/' ? '\\' : c;
    return out;
}
