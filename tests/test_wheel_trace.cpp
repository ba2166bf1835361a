// The wheel trace: every command a wheel accepts becomes one "<monotonic ns> <magnitude>" line,
// appended to the file, in order and complete once the trace is closed.
#include "base/Clock.h"
#include "io/DirectInputFFB.h"
#include "io/TickClock.h"
#include "io/VirtualWheel.h"
#include "io/WheelTrace.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sends commands through two routes, force updates to a virtual wheel and direct calls to Record,
// then reads the trace file back and compares it with what was sent. The fixture supplies a
// scratch directory and a selected virtual wheel, which a test can also take away or ask for its
// last magnitude. A trace is opened first, then attached with SetTrace, detached, and closed
// before the file is read. When a trace cannot be opened, the log and the wheel's magnitude are
// checked instead of the file.
struct Line {
    long long ns;
    int magnitude;
};

// Keeps just the lines that start with two integers, so a foreign line is left out of the result
// but can still be had through firstLine. An empty or absent file gives an empty vector and leaves
// firstLine untouched.
std::vector<Line> ReadTrace(const fs::path& path, std::string* firstLine = nullptr) {
    std::ifstream in(path);
    std::vector<Line> out;
    std::string text;
    bool first = true;
    while (std::getline(in, text)) {
        if (first && firstLine) *firstLine = text;
        first = false;
        std::istringstream s(text);
        Line l{};
        if (s >> l.ns >> l.magnitude) out.push_back(l);
    }
    return out;
}

class WheelTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("rimtor_wheel_trace_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ASSERT_TRUE(ffb.Init(nullptr));
        ASSERT_TRUE(ffb.SelectDevice(ffb.EnumerateDevices().at(0)));
    }
    void TearDown() override {
        ffb.Shutdown();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::shared_ptr<VirtualWheel> wheel = std::make_shared<VirtualWheel>();
    ManualTickClock clock{100000};
    // Declared last because its initialiser uses clock and wheel; it is also destroyed first. The
    // factory holds its own shared pointer, so the backend drives the very wheel the tests
    // inspect.
    DirectInputFFB ffb{[w = wheel] { return std::make_unique<VirtualWheelBackend>(w); }, clock, wheel};
};

TEST_F(WheelTraceTest, AcceptedCommandsBecomeLinesWithTheSteadyClock) {
    // The inner braces close this stream before the trace opens the file, so the line is on disk
    // and shows that opening appends.
    const fs::path path = dir / "wheel.trace";
    { std::ofstream(path) << "kept from an earlier run\n"; }
    WheelTrace trace;
    std::string why;
    ASSERT_TRUE(trace.Open(path.string(), &why)) << why;
    ffb.SetTrace(&trace);

    wheel->TakeAway(di::kInputLost);
    EXPECT_TRUE(ffb.UpdateForce(0.0123));  // refused by the wheel: not traced
    ffb.WaitForRecovery();
    ASSERT_TRUE(wheel->IsAcquired());
    const int64_t before = rclock::SteadyNowNs();
    // Magnitude is force times 10000, cut toward zero: -0.00015 gives -1.5 and so -1. The later
    // -0.00019 gives -1.9, also -1, and counts as unchanged.
    const double forces[] = {0.0, 0.25, -1.0, 1.0, -0.00015};
    const int values[] = {0, 2500, -10000, 10000, -1};
    for (double f : forces) ASSERT_TRUE(ffb.UpdateForce(f));
    EXPECT_FALSE(ffb.UpdateForce(-0.00019));  // the same magnitude: nothing sent, nothing traced
    const int64_t after = rclock::SteadyNowNs();
    ffb.SetTrace(nullptr);
    ASSERT_TRUE(ffb.UpdateForce(0.0777));  // detached: not traced
    trace.Close();

    std::string first;
    const std::vector<Line> lines = ReadTrace(path, &first);
    EXPECT_EQ(first, "kept from an earlier run");
    ASSERT_EQ(lines.size(), std::size(values));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].magnitude, values[i]) << i;
        EXPECT_GE(lines[i].ns, before);
        EXPECT_LE(lines[i].ns, after);
        if (i) {
            // Equal stamps are allowed, since two commands can fall on the same clock reading.
            EXPECT_GE(lines[i].ns, lines[i - 1].ns);
        }
    }
    EXPECT_EQ(trace.Dropped(), 0u);
}

TEST_F(WheelTraceTest, WriterKeepsUpWithTheLoopAndAFullRingDropsInsteadOfBlocking) {
    // A minute of 1 kHz commands passes through a ring of 64 while the writer drains it: every
    // command is either written, in order, or counted as dropped.
    const fs::path path = dir / "busy.trace";
    WheelTrace trace(64);
    std::string why;
    ASSERT_TRUE(trace.Open(path.string(), &why)) << why;
    const int kCommands = 60000;
    for (int i = 0; i < kCommands; ++i) trace.Record(1000 + i, i);
    trace.Close();
    const std::vector<Line> lines = ReadTrace(path);
    EXPECT_EQ(lines.size() + trace.Dropped(), static_cast<size_t>(kCommands));
    // The ring alone holds 64 entries, so that many are due in the file even if the writer gets no
    // turn before Close.
    EXPECT_GE(lines.size(), 64u);
    // Magnitudes are the loop index, so drops leave gaps, while a repeated or reordered line
    // breaks the strict rise.
    for (size_t i = 1; i < lines.size(); ++i) ASSERT_GT(lines[i].magnitude, lines[i - 1].magnitude) << i;
}

TEST_F(WheelTraceTest, UnwritablePlaceOrNoNameIsSaidAndTheWheelRunsOnWithoutATrace) {
    LogCapture log;
    struct Case {
        std::string path;
        std::string line;
    } cases[] = {
        {(dir / "no" / "such" / "dir" / "w.trace").string(), "Cannot write the wheel trace '" + (dir / "no").string()},
        {"", "Cannot write the wheel trace '': no file name given"},
    };
    double force = 0.5;
    for (const Case& c : cases) {
        WheelTrace trace;
        StartWheelTrace(trace, ffb, c.path.c_str());
        EXPECT_EQ(log.Count(c.line), 1u) << log.Text();
        // The force must change each round, as an unchanged magnitude makes UpdateForce return
        // false. The steps are exact in binary: 0.625 gives 6250, then 0.75 gives 7500.
        force += 0.125;
        EXPECT_TRUE(ffb.UpdateForce(force));
        EXPECT_EQ(wheel->LastMagnitude(), static_cast<int>(force * 10000));
        // Stopping is also called after a start that failed, and must add no "Wheel trace:"
        // message.
        StopWheelTrace(trace, ffb);
    }
    EXPECT_EQ(log.Count("Wheel trace:"), 0u);
}

}  // namespace
