#pragma once
// The bridge's command line, read from the raw Windows command line rather than from argv: in
// parent mode everything from the game's executable on is handed to the game exactly as it was
// written, so the bridge must know where its own words end in the original text.
#include <string>
#include <vector>

// One word of a Windows command line as the C runtime splits it: its decoded text and where it
// ends in the original (one past its last character).
struct CommandLineWord {
    std::wstring text;
    size_t end = 0;
};

// Splits like the C runtime's startup code: the first word (the program) by the program-name
// rule (quotes group, backslashes are plain), the others by the argument rule (2n backslashes
// before a quote give n and the quote groups, 2n+1 give n and a literal quote, "" inside quotes
// is a literal quote).
std::vector<CommandLineWord> SplitCommandLine(const std::wstring& commandLine);

// A launcher that starts the game and exits at once leaves the bridge without a child while the game
// is still starting. Under Proton a game takes from a few seconds to most of a minute from its
// process start to its shared memory (a cold start compiles shaders and loads the engine first);
// past a minute a launcher that failed would keep Steam showing the game as running for nothing.
inline constexpr int kDefaultLauncherGraceSeconds = 60;
inline constexpr int kMaxLauncherGraceSeconds = 3600;

struct BridgeCommand {
    bool once = false;
    bool quiet = false;
    bool help = false;
    std::string nameSuffix;  // UTF-8
    int launcherGraceSeconds = kDefaultLauncherGraceSeconds;
    std::wstring gameCommandLine;  // parent mode: the game's command line; empty when alone
    std::string error;             // a bridge option that could not be used; empty when fine
};

// The bridge's options come first; the first word that is not one of them starts the game's
// command line, which is the rest of the original text from that word on, unchanged.
BridgeCommand ParseBridgeCommandLine(const std::wstring& commandLine);

const char* BridgeUsage();

// UTF-16 (Windows) or UTF-32 (elsewhere) wide text as UTF-8.
std::string WideToUtf8(const std::wstring& text);
