// rimtor-bridge.exe reads its own options from the raw Windows command line and hands the rest to
// the game untouched: where its words end must match how the C runtime splits them.
#include "BridgeCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reduces the split line to the text of each word, in order, so a case compares as one vector: a
// wrong number of words fails just as a wrong text does.
std::vector<std::wstring> Texts(const std::wstring& line) {
    std::vector<std::wstring> out;
    for (const CommandLineWord& w : SplitCommandLine(line)) out.push_back(w.text);
    return out;
}

struct SplitCase {
    const char* what;
    std::wstring line;
    std::vector<std::wstring> words;
};

TEST(BridgeCommandLine, SplitsLikeTheCRuntime) {
    const SplitCase cases[] = {
        {"quoted program path with spaces",
         LR"("C:\Program Files\x.exe" a b)",
         {LR"(C:\Program Files\x.exe)", L"a", L"b"}},
        // The program word knows no backslash escapes: the quote after the backslash closes.
        {"program rule", LR"("C:\dir\"x.exe a)", {LR"(C:\dir\x.exe)", L"a"}},
        {"odd backslashes escape a quote", LR"(p a\\\"b)", {L"p", LR"(a\"b)"}},
        {"even backslashes then a grouping quote", LR"(p "a\\" b)", {L"p", LR"(a\)", L"b"}},
        {"backslashes without a quote are plain", LR"(p a\\b\)", {L"p", LR"(a\\b\)"}},
        {"doubled quote inside quotes", LR"(p "a ""b"" c" d)", {L"p", LR"(a "b" c)", L"d"}},
        {"tabs and runs of blanks separate", L"p \t a  \tb", {L"p", L"a", L"b"}},
        {"an empty quoted argument", LR"(p "" x)", {L"p", L"", L"x"}},
        {"quotes join parts of one word", LR"(p a"b c"d)", {L"p", L"ab cd"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(Texts(c.line), c.words) << c.what;
}

TEST(BridgeCommandLine, AloneTakesOnlyBridgeOptions) {
    // No game follows the options here, and that must leave the game's command line empty without
    // being an error.
    const BridgeCommand cmd = ParseBridgeCommandLine(L"rimtor-bridge.exe --once --name-suffix _t1 --quiet");
    EXPECT_TRUE(cmd.once);
    EXPECT_TRUE(cmd.quiet);
    EXPECT_EQ(cmd.nameSuffix, "_t1");
    EXPECT_TRUE(cmd.gameCommandLine.empty());
    EXPECT_TRUE(cmd.error.empty());

    // An option at the end of the line with its value missing has to be reported, not taken as an
    // empty suffix.
    EXPECT_FALSE(ParseBridgeCommandLine(L"rimtor-bridge.exe --name-suffix").error.empty());
    EXPECT_TRUE(ParseBridgeCommandLine(L"rimtor-bridge.exe -h").help);
}

struct OptionCase {
    const char* what;
    std::wstring line;
    int grace;  // when accepted
    bool accepted;
};

// The grace is a whole number of seconds from 0 to 3600, both ends included, which is why 3600 and
// 3601 are both tried. A suffix may hold neither a slash nor a backslash, since it becomes part of
// a file name.
TEST(BridgeCommandLine, LauncherGraceAndSuffixAreChecked) {
    const OptionCase cases[] = {
        {"default", L"b.exe g.exe", kDefaultLauncherGraceSeconds, true},
        {"given", L"b.exe --launcher-grace 5 g.exe", 5, true},
        {"zero", L"b.exe --launcher-grace 0 g.exe", 0, true},
        {"the largest", L"b.exe --launcher-grace 3600 g.exe", 3600, true},
        {"too large", L"b.exe --launcher-grace 3601 g.exe", 0, false},
        {"not a number", L"b.exe --launcher-grace soon g.exe", 0, false},
        {"negative", L"b.exe --launcher-grace -1 g.exe", 0, false},
        {"missing", L"b.exe --launcher-grace", 0, false},
        {"a suffix leaving /dev/shm", L"b.exe --name-suffix /../x g.exe", 0, false},
        {"a suffix with a backslash", LR"(b.exe --name-suffix a\b g.exe)", 0, false},
    };
    for (const OptionCase& c : cases) {
        const BridgeCommand cmd = ParseBridgeCommandLine(c.line);
        EXPECT_EQ(cmd.error.empty(), c.accepted) << c.what << ": " << cmd.error;
        // A rejected line is judged by its error alone, so the grace of 0 in those rows is a
        // filler and is not compared.
        if (c.accepted) {
            EXPECT_EQ(cmd.launcherGraceSeconds, c.grace) << c.what;
            EXPECT_EQ(cmd.gameCommandLine, L"g.exe") << c.what;
        }
    }
}

struct ParentCase {
    const char* what;
    std::wstring line;
    std::wstring game;  // the game's command line, byte for byte
    std::string suffix;
};

// The first word that is not a bridge option starts the game's part, which is kept as raw text. In
// the first case the bridge's own suffix loses its quotes and becomes _x y, while the later
// --name-suffix _x, the double blank before -v and the blank at the end all stay with the game.
TEST(BridgeCommandLine, TheGameGetsTheRestOfTheLineUnchanged) {
    const ParentCase cases[] = {
        {"options before the game; the game's own quoting and blank runs kept",
         LR"("Z:\b dir\rimtor-bridge.exe" --name-suffix "_x y" Z:\sim.exe --name-suffix _x  -v "two \"q\" words" )",
         LR"(Z:\sim.exe --name-suffix _x  -v "two \"q\" words" )", "_x y"},
        {"a quoted Unix path as Proton passes it",
         LR"(/x/rimtor-bridge.exe   "/x/common/Le Mans Ultimate/Le Mans Ultimate.exe" -arg "two words")",
         LR"("/x/common/Le Mans Ultimate/Le Mans Ultimate.exe" -arg "two words")", ""},
        {"a bridge option after the game is the game's", L"b.exe game.exe --once", L"game.exe --once", ""},
        {"an unknown first word is the game", L"b.exe --wat x", L"--wat x", ""},
        {"a program word with a backslash before its closing quote",
         LR"("C:\b\"rimtor-bridge.exe --quiet g.exe "a\" b")", LR"(g.exe "a\" b")", ""},
    };
    for (const ParentCase& c : cases) {
        const BridgeCommand cmd = ParseBridgeCommandLine(c.line);
        EXPECT_EQ(cmd.gameCommandLine, c.game) << c.what;
        EXPECT_EQ(cmd.nameSuffix, c.suffix) << c.what;
        // One case has --once after game.exe; a parser that read on past the game's name would set
        // the flag here.
        EXPECT_FALSE(cmd.once) << c.what;
    }
}

TEST(BridgeCommandLine, SuffixIsPassedOnAsUtf8) {
    // U+00E9 and U+1F600 (a surrogate pair in a Windows wide string).
    const BridgeCommand cmd = ParseBridgeCommandLine(L"b.exe --name-suffix _\u00e9\U0001F600");
    // U+00E9 takes two bytes in UTF-8 and U+1F600 four. Converting each half of the surrogate pair
    // by itself would give two three-byte sequences instead.
    EXPECT_EQ(cmd.nameSuffix, "_\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
