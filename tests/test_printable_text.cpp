// Text from outside (the game's names, files) reaches the console, the debug log and config.ini
// without control characters: escaped, UTF-8 kept.
#include "base/PrintableText.h"
#include "game/GameState.h"
#include "logging/Logger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// Whether a terminal or a line-based file would act on some byte: C0 controls, DEL, C1 controls
// encoded as UTF-8, and bytes outside UTF-8 sequences. Line ends of the file itself do not count.
bool HasControlBytes(const std::string& text) {
    const auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned c = at(i);
        if (c == '\n') continue;
        if (c < 0x20 || c == 0x7F) return true;
        if (c < 0x80) continue;
        if (c < 0xC2 || c > 0xF4) return true;            // a stray continuation byte, or never valid
        if (c == 0xC2 && at(i + 1) <= 0x9F) return true;  // U+0080..U+009F
        const size_t more = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        for (size_t k = 1; k <= more; ++k)
            if ((at(i + k) & 0xC0) != 0x80) return true;
        i += more;
    }
    return false;
}

TEST(PrintableText, ControlsAndBrokenUtf8AreEscapedValidUtf8PassesUnchanged) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Porsche 963 #6", "Porsche 963 #6"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"line\r\nfake", "line\\x0d\\x0afake"},
        {"a\0b"s, "a\\x00b"},
        {"tab\tdel\x7f", "tab\\x09del\\x7f"},
        {"csi \xc2\x9b"
         "31m",
         "csi \\u009b31m"},  // C1 encoded
        {"raw \x9b"
         "31m",
         "raw \\x9b31m"},  // C1 as a lone byte: not UTF-8
        {"N\xc3\xbcrburgring \xe2\x82\xac \xf0\x9d\x84\x9e \xc2\xa0",
         "N\xc3\xbcrburgring \xe2\x82\xac \xf0\x9d\x84\x9e \xc2\xa0"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string out = PrintableText(c.in);
        EXPECT_EQ(out, c.out) << c.out;
        EXPECT_FALSE(HasControlBytes(out)) << c.out;
        EXPECT_EQ(PrintableText(out), out) << "twice is once: " << c.out;
    }
}

TEST(PrintableText, AFixedBufferIsCutBeforeWhatDoesNotFitWhole) {
    struct Case {
        std::string in;
        size_t size;
        std::string out;
    } cases[] = {
        {"abcdef", 4, "abc"},
        {"ab\x1b", 5, "ab"},  // "\x1b" needs 4 bytes, 2 left
        {"ab\x1b", 7, "ab\\x1b"},
        {"a\xe2\x82\xac", 4, "a"},  // the euro sign's three bytes do not fit
        {"a\xe2\x82\xac", 5, "a\xe2\x82\xac"},
        {"a\xc2\x9b", 7, "a"},  // "\u009b" needs 6
    };
    for (const Case& c : cases) {
        std::vector<char> buf(c.size, '#');
        const size_t n = PrintableInto(c.in, buf.data(), buf.size());
        EXPECT_EQ(std::string(buf.data()), c.out) << c.out;
        EXPECT_EQ(n, c.out.size());
    }
    char none = '#';
    EXPECT_EQ(PrintableInto("x", &none, 0), 0u);
    EXPECT_EQ(none, '#');
}

// What the game or a file gave is printed through the log's format arguments: from an ordinary
// thread, to the file and the console, and from the force loop's deferred queue.
TEST(PrintableText, EveryLogLineIsPrintable) {
    LogCapture capture;
    const char* hostile = "Team\x1b[31m \r\n[12:00:00] [Safety] fake\x07\xc2\x9b";
    testing::internal::CaptureStdout();
    Logger::Instance().Log("[Metadata] Vehicle: '%s'", hostile);
    const std::string console = testing::internal::GetCapturedStdout();
    std::thread loop([&] {
        Logger::DeferThisThread();
        Logger::Instance().LogFile("[Transition] Track: '%s'", hostile);
    });
    loop.join();
    Logger::Instance().DrainDeferred();

    const std::string file = capture.Text();
    const std::string shown = "Team\\x1b[31m \\x0d\\x0a[12:00:00] [Safety] fake\\x07\\u009b";
    EXPECT_NE(file.find("[Metadata] Vehicle: '" + shown + "'"), std::string::npos) << file;
    EXPECT_NE(file.find("[Transition] Track: '" + shown + "'"), std::string::npos) << file;
    EXPECT_NE(console.find(shown), std::string::npos) << console;
    EXPECT_FALSE(HasControlBytes(file)) << file;
    EXPECT_FALSE(HasControlBytes(console)) << console;
}

TEST(PrintableText, GameTransitionLinesCarryTheGamesTextPrintable) {
    GameStateTracker tracker;
    std::vector<std::string> lines;
    tracker.SetLineSink([&](const char* l) { lines.emplace_back(l); });
    uint32_t events[16] = {};
    char page[31] = "Menu\x1b[0m";
    char track[64] = "Le Mans\r\n\x1b[1mfake";
    char vehicle[64] = "Car \xc2\x9b #1 \xe2\x82\xac";
    GameStateInput in;
    in.eventState = events;
    in.optionsPage = page;
    in.trackName = track;
    in.vehicleName = vehicle;
    in.playerHasVehicle = in.playerHasCar = true;
    tracker.Update(in, 1000000000LL);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    EXPECT_NE(all.find("[Transition] OptionsPage: '' -> 'Menu\\x1b[0m'"), std::string::npos) << all;
    EXPECT_NE(all.find("[Transition] Track: '' -> 'Le Mans\\x0d\\x0a\\x1b[1mfake'"), std::string::npos) << all;
    EXPECT_NE(all.find("[Transition] Vehicle: '' -> 'Car \\u009b #1 \xe2\x82\xac'"), std::string::npos) << all;
    EXPECT_FALSE(HasControlBytes(all)) << all;
}

}  // namespace
