#pragma once
#include <cstring>

// "--headless" anywhere among the arguments, compared whole and case-sensitively.
inline bool IsHeadlessRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return true;
    }
    return false;
}

// "--no-realtime": the force-loop thread does not ask for real-time priority.
inline bool IsNoRealtimeRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--no-realtime") == 0) return true;
    }
    return false;
}
