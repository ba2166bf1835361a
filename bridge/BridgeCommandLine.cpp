/*
 * Turns the raw Windows command line into the bridge's options and the untouched text that starts
 * the game. ParseBridgeCommandLine has SplitCommandLine cut the line into words, compares their
 * decoded text with the options, and at the first word it does not know goes back to the original
 * text, using the end recorded for the word before. Option values are checked as they are met, and
 * the first bad one ends the parse with an error text.
 */
#include "BridgeCommandLine.h"

#include <cstdint>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

size_t SkipBlanks(const std::wstring& s, size_t pos) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    return pos;
}

// Drops the quotes and keeps backslashes: "C:\a b\x.exe" --once gives C:\a b\x.exe, with end on
// the blank after the closing quote.
CommandLineWord ProgramWord(const std::wstring& s, size_t pos) {
    CommandLineWord w;
    bool quoted = false;
    for (; pos < s.size() && (quoted || !IsBlank(s[pos])); ++pos) {
        if (s[pos] == L'"') {
            quoted = !quoted;
        } else {
            w.text += s[pos];
        }
    }
    w.end = pos;
    return w;
}

// Each pass takes a run of backslashes, a quote or one plain character, so pos moves on every
// time. A quote left open carries the word to the end of the text.
CommandLineWord ArgumentWord(const std::wstring& s, size_t pos) {
    CommandLineWord w;
    bool quoted = false;
    while (pos < s.size() && (quoted || !IsBlank(s[pos]))) {
        const wchar_t c = s[pos];
        if (c == L'\\') {
            size_t n = 0;
            while (pos < s.size() && s[pos] == L'\\') ++n, ++pos;
            if (pos < s.size() && s[pos] == L'"') {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the next pass deals with the quote.
                w.text.append(n / 2, L'\\');
                if (n % 2 == 1) {
                    w.text += L'"';
                    ++pos;
                }
                // An even count leaves the quote to group.
            } else {
                w.text.append(n, L'\\');
            }
        } else if (c == L'"') {
            // The word stays quoted after a doubled quote: "a""b c" is the single word a"b c.
            // Outside quotes a pair opens and closes, which is how "" passes an empty argument.
            if (quoted && pos + 1 < s.size() && s[pos + 1] == L'"') {
                w.text += L'"';
                pos += 2;
            } else {
                quoted = !quoted;
                ++pos;
            }
        } else {
            w.text += c;
            ++pos;
        }
    }
    w.end = pos;
    return w;
}

bool ParseSeconds(const std::wstring& text, int& out) {
    // Four digits at most keep value at 9999 or less, so it cannot overflow before the limit is
    // checked; 00060 is refused for its length.
    if (text.empty() || text.size() > 4) return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value > kMaxLauncherGraceSeconds) return false;
    out = value;
    return true;
}

}  // namespace

std::vector<CommandLineWord> SplitCommandLine(const std::wstring& s) {
    std::vector<CommandLineWord> words;
    size_t pos = 0;
    if (s.empty()) return words;
    // The program word starts at the very first character: a leading blank makes it empty.
    words.push_back(ProgramWord(s, pos));
    pos = words.back().end;
    for (pos = SkipBlanks(s, pos); pos < s.size(); pos = SkipBlanks(s, pos)) {
        words.push_back(ArgumentWord(s, pos));
        pos = words.back().end;
    }
    return words;
}

BridgeCommand ParseBridgeCommandLine(const std::wstring& commandLine) {
    BridgeCommand cmd;
    const std::vector<CommandLineWord> words = SplitCommandLine(commandLine);
    // Word 0 is the program, so words[i - 1] below exists for every i.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::wstring& a = words[i].text;
        if (a == L"--once") {
            cmd.once = true;
        } else if (a == L"--quiet") {
            cmd.quiet = true;
        } else if (a == L"--help" || a == L"-h") {
            cmd.help = true;
        } else if (a == L"--name-suffix") {
            if (i + 1 >= words.size()) {
                cmd.error = "--name-suffix needs a value";
                return cmd;
            }
            // The next word is the value whatever it looks like: --name-suffix --once makes --once
            // the suffix.
            cmd.nameSuffix = WideToUtf8(words[++i].text);
            // The suffix ends file names in /dev/shm and in the log folder: it must stay in them.
            if (cmd.nameSuffix.find_first_of("/\\") != std::string::npos) {
                cmd.error = "--name-suffix must not contain / or \\";
                return cmd;
            }
        } else if (a == L"--launcher-grace") {
            // ParseSeconds writes only on success, so a refused value leaves the earlier one in
            // place.
            if (i + 1 >= words.size() || !ParseSeconds(words[i + 1].text, cmd.launcherGraceSeconds)) {
                cmd.error = "--launcher-grace needs whole seconds from 0 to " +
                            std::to_string(kMaxLauncherGraceSeconds);
                return cmd;
            }
            ++i;
        } else {
            // The game: from its first character to the end, exactly as written.
            cmd.gameCommandLine = commandLine.substr(SkipBlanks(commandLine, words[i - 1].end));
            // Everything from that word on is the game's: --once game.exe --quiet leaves the text
            // game.exe --quiet, and cmd.quiet stays false.
            return cmd;
        }
    }
    return cmd;
}

const char* BridgeUsage() {
    return "Usage: rimtor-bridge.exe [--once] [--name-suffix S] [--quiet]\n"
           "       rimtor-bridge.exe [--name-suffix S] [--quiet] [--launcher-grace N] GAME.EXE [game arguments...]\n"
           "Mirrors the game's shared memory (LMU_Data) into /dev/shm/RimtorBridge_LMU_Data for\n"
           "the native Linux Rimtor. Run it inside the game's Wine prefix. With GAME.EXE it starts\n"
           "the game with its arguments unchanged, mirrors while it runs and exits with its code.\n"
           "When GAME.EXE is a launcher that exits before the game is up, it waits for the game\n"
           "and mirrors it until it ends. Its lines also go to rimtor_bridge.log in\n"
           "$XDG_STATE_HOME/rimtor/logs (~/.local/state/rimtor/logs).\n"
           "  --once               exit after one game instead of waiting for the next\n"
           "  --name-suffix S      append S to the game's object names and to the bridge file's name\n"
           "  --quiet              print only errors and the connection lines\n"
           "  --launcher-grace N   wait N seconds (default 60) for the game after GAME.EXE exits\n";
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i then steps over the
                // second half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Surrogates have no valid UTF-8 form. After an unpaired high one the next unit is still
        // converted on its own.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
