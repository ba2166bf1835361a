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

// The test option "--game-name-suffix TEXT": TEXT appended to every name of the game's objects, so
// that a test's program meets only its own simulator. Empty when absent or without a value.
inline std::string GameNameSuffixRequested(int argc, const char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] && std::strcmp(argv[i], "--game-name-suffix") == 0) return argv[i + 1];
    }
    return {};
}
