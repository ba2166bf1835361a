/*
 * Feeds a GameStateTracker hand-made input copies at chosen times and checks the text lines it
 * sends to its sink and the state it reports. A test builds a Copy, changes some fields and passes
 * it through the fixture's Update, which empties the line buffer, runs the tracker and hands back
 * the lines of that one call. The tracker compares each copy with what it remembers from earlier
 * ones, so the order of updates matters, and several tests begin with a baseline update whose
 * lines they ignore. Time is an argument, so the rate and grace limits are tested without waiting.
 */
#include "game/GameState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Nanoseconds in one second. The 64-bit type matters: 12 * kSec is already far beyond a 32-bit
// int.
constexpr int64_t kSec = 1000000000LL;

// One copy's watched fields with writable storage behind the pointers.
struct Copy {
    uint32_t events[16] = {};
    char page[31] = {};
    char track[64] = {};
    char vehicle[64] = {};
    // Holds pointers into this same object, so a plain copy of a Copy would still read the arrays
    // of its source. Track and Car therefore return references.
    GameStateInput in;

    Copy() {
        in.eventState = events;
        in.optionsPage = page;
        in.trackName = track;
        in.vehicleName = vehicle;
    }
    Copy& Track(const char* t) {
        std::memset(track, 0, sizeof(track));
        // Uses the full 64 bytes, so a name of 64 characters or more is stored without a NUL,
        // while Car keeps the last byte zero.
        std::strncpy(track, t, sizeof(track));
        return *this;
    }
    Copy& Car(const char* name, int8_t control = 0) {
        // Both flags go up together here. The steering test later clears playerHasCar alone to
        // hide the player's fields.
        in.playerHasVehicle = in.playerHasCar = true;
        std::strncpy(vehicle, name, sizeof(vehicle) - 1);
        in.control = control;
        return *this;
    }
};

class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        tracker.SetLineSink([this](const char* l) { lines.emplace_back(l); });
    }
    // Returns a copy of the buffer, so a result stays valid after the next call clears the lines.
    std::vector<std::string> Update(Copy& c, int64_t now) {
        lines.clear();
        tracker.Update(c.in, now);
        return lines;
    }
    GameStateTracker tracker;
    std::vector<std::string> lines;
};

// The tracker starts from 255 and -1 for some fields, so even an options location of 0 is a change
// on the first copy. Fields that match the starting memory, such as inRealtime false or an empty
// track, give no line. Event lines come first.
TEST_F(GameStateTest, FirstCopyLogsEveryFieldThatDiffersInOrder) {
    Copy c;
    c.events[2] = 1;   // SME_STARTUP
    c.events[11] = 7;  // telemetry update: never logged
    c.events[12] = 1;  // SME_INIT_APPLICATION
    c.in.numVehicles = 3;
    c.in.gamePhase = 12;
    c.in.session = 14;
    const std::vector<std::string> expected = {
        "[Transition] Event: SME_STARTUP (1)",
        "[Transition] Event: SME_INIT_APPLICATION (1)",
        "[Transition] OptionsLocation: 255 -> 0 (Main UI)",
        "[Transition] GamePhase: 255 -> 12 (Unknown)",
        "[Transition] Session: -1 -> 14 (Unknown)",
        "[Transition] NumVehicles: -1 -> 3",
    };
    EXPECT_EQ(Update(c, 100 * kSec), expected);
    EXPECT_TRUE(Update(c, 101 * kSec).empty());  // nothing changed
}

TEST_F(GameStateTest, DrivingSessionLinesAndPublishedState) {
    Copy c;
    // The baseline moves the memory to this copy's zeros, so the lines below start from 0 for
    // session and vehicles. Control, pit state and steering range still start from -2, 255 and
    // -1.00, because the baseline had no car.
    Update(c, 0);
    c.Track("Spa").Car("Porsche 963 #6");
    c.page[0] = 'X';
    c.in.inRealtime = true;
    c.in.optionsLocation = 3;
    c.in.pitState = 2;
    c.in.steeringRange = 9.42f;
    c.in.numVehicles = 1;
    c.in.session = 10;
    c.events[8] = 1;
    const std::vector<std::string> expected = {
        "[Transition] Event: SME_ENTER_REALTIME (1)",   "[Transition] OptionsLocation: 0 -> 3 (On Track)",
        "[Transition] OptionsPage: '' -> 'X'",          "[Transition] InRealtime: false -> true",
        "[Transition] Session: 0 -> 10 (Race)",         "[Transition] Track: '' -> 'Spa'",
        "[Transition] Control: -2 -> 0 (Player)",       "[Transition] PitState: 255 -> 2 (Entering)",
        "[Transition] Vehicle: '' -> 'Porsche 963 #6'", "[Transition] SteeringRange: -1.00 -> 9.42",
        "[Transition] PlayerHasVehicle: false -> true", "[Transition] NumVehicles: 0 -> 1",
    };
    EXPECT_EQ(Update(c, kSec), expected);
    EXPECT_TRUE(tracker.InRealtime());
    EXPECT_TRUE(tracker.SessionActive());
    EXPECT_EQ(tracker.SessionType(), 10);
    EXPECT_EQ(tracker.PlayerControl(), 0);

    c.in.inRealtime = false;
    // Word 10 gets no event line of its own; its value shows up only as smUpdateScoring in the
    // snapshot that follows leaving realtime.
    c.events[10] = 4;
    std::vector<std::string> out = Update(c, 2 * kSec);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "[Transition] InRealtime: true -> false");
    EXPECT_EQ(out[1],
              "[Diag] De-realtime snapshot: track='Spa' optionsLoc=3 numVehicles=1 playerHasVehicle=true "
              "smUpdateScoring=4");
}

TEST_F(GameStateTest, EventsFireOnChangeToNonZeroAndLaterOnesWin) {
    Copy c;
    c.Track("Spa");
    Update(c, 0);
    EXPECT_TRUE(tracker.SessionActive());

    c.events[5] = 5;  // SME_UNLOAD
    EXPECT_EQ(Update(c, kSec), std::vector<std::string>{"[Transition] Event: SME_UNLOAD (5)"});
    EXPECT_FALSE(tracker.SessionActive());  // the event overrides the loaded track

    c.events[5] = 0;  // back to 0: no line, fires nothing
    EXPECT_TRUE(Update(c, 2 * kSec).empty());
    // With no new event in this copy, the loaded track decides again.
    EXPECT_TRUE(tracker.SessionActive());

    c.events[5] = 6;  // unload then start session in one copy: the later one wins
    c.events[6] = 1;
    c.events[8] = 1;  // enter then exit realtime: off
    c.events[9] = 1;
    // The flag says driving, but the exit event in the same copy has the last word.
    c.in.inRealtime = true;
    Update(c, 3 * kSec);
    EXPECT_TRUE(tracker.SessionActive());
    EXPECT_FALSE(tracker.InRealtime());
}

TEST_F(GameStateTest, StartupLoggedAtMostEveryFiveSecondsButAlwaysRemembered) {
    Copy c;
    Update(c, 0);
    int logged = 0;
    for (int s = 1; s <= 12; ++s) {
        c.events[2] = static_cast<uint32_t>(s);
        logged += static_cast<int>(Update(c, s * kSec).size());
    }
    EXPECT_EQ(logged, 3);  // at 1, 6 and 11 s
    // The memory followed every change: an unchanged word logs nothing even after 5 s.
    EXPECT_TRUE(Update(c, 30 * kSec).empty());
}

TEST_F(GameStateTest, SteeringRangeDriftAndPlayerFieldsOnlyWithACar) {
    Copy c;
    c.Car("Car A", 1);
    c.in.steeringRange = 9.0f;
    Update(c, 0);
    int lines = 0;
    for (int i = 1; i <= 4; ++i) {
        // A step of 0.0005 is too small alone. The line appears because the comparison is with an
        // older reference, not the previous copy, and logging renews that reference, so four steps
        // give one line.
        c.in.steeringRange = 9.0f + 0.0005f * i;
        lines += static_cast<int>(Update(c, i * kSec).size());
    }
    EXPECT_EQ(lines, 1);  // only once the accumulated drift exceeded 0.001

    c.in.steeringRange = NAN;
    EXPECT_TRUE(Update(c, 5 * kSec).empty());

    // Without a car the player's fields are neither compared nor forgotten.
    c.in.playerHasCar = false;
    c.in.control = 3;
    std::strcpy(c.vehicle, "Car B");
    EXPECT_TRUE(Update(c, 6 * kSec).empty());
    EXPECT_EQ(tracker.PlayerControl(), 1);
    // The changes made while there was no car surface now, measured against the memory from
    // before. The steering range is still NaN and adds no third line.
    c.in.playerHasCar = true;
    std::vector<std::string> out = Update(c, 7 * kSec);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "[Transition] Control: 1 -> 3 (Replay)");
    EXPECT_EQ(out[1], "[Transition] Vehicle: 'Car A' -> 'Car B'");
}

TEST_F(GameStateTest, TextsWithoutNulAreReadWithinTheirFields) {
    Copy c;
    std::memset(c.track, 'T', sizeof(c.track));  // 64 bytes, no NUL
    std::memset(c.page, 'P', sizeof(c.page));    // 31 bytes, no NUL
    std::vector<std::string> out = Update(c, 0);
    // A first copy also logs other fields, so the expected lines are searched for instead of
    // comparing the whole list.
    auto has = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
    EXPECT_TRUE(has("[Transition] OptionsPage: '' -> '" + std::string(31, 'P') + "'"));
    EXPECT_TRUE(has("[Transition] Track: '' -> '" + std::string(64, 'T') + "'"));
    // The memory holds 63 characters of the track; that is no new change on the next copy.
    EXPECT_TRUE(Update(c, kSec).empty());
}

struct GraceCase {
    const char* what;
    // Counted from the copy at 11 s, in which realtime was left: 2.0 puts the enter event at 13 s,
    // 3.5 at 14.5 s.
    double enterAfterSeconds;
    bool backToRealtimeFirst;
    bool sessionActiveAfter;
};

TEST_F(GameStateTest, SmeEnterAfterLeavingRealtimeEndsTheSessionOnlyWithinGrace) {
    const GraceCase cases[] = {
        {"enter within 3 s", 2.0, false, false},
        {"enter after 3 s", 3.5, false, true},
        {"back to realtime cancels", 1.0, true, true},
    };
    for (const GraceCase& g : cases) {
        // A new tracker per case, so no grace period or remembered event carries over.
        GameStateTracker t;
        t.SetLineSink([](const char*) {});
        Copy c;
        c.Track("Spa");
        c.in.inRealtime = true;
        t.Update(c.in, 10 * kSec);
        c.in.inRealtime = false;
        t.Update(c.in, 11 * kSec);
        EXPECT_TRUE(t.RealtimeGracePending()) << g.what;
        if (g.backToRealtimeFirst) {
            c.in.inRealtime = true;
            t.Update(c.in, 11 * kSec + kSec / 2);
        }
        c.events[0] = 1;  // SME_ENTER
        t.Update(c.in, 11 * kSec + static_cast<int64_t>(g.enterAfterSeconds * kSec));
        EXPECT_EQ(t.SessionActive(), g.sessionActiveAfter) << g.what;
        EXPECT_FALSE(t.RealtimeGracePending()) << g.what;
    }
}

}  // namespace

TEST_F(GameStateTest, FloodOfChangesIsCutToTwentyLinesASecondWithACountOfTheRest) {
    Copy c;
    // Driving switched on and off at every copy (400 a second) for three seconds.
    const int64_t tick = kSec / 400;
    std::vector<std::vector<std::string>> perSecond(3);
    perSecond[0] = Update(c, 0);  // the first copy's lines count too
    size_t unlimited = perSecond[0].size();
    for (int i = 1; i < 1200; ++i) {
        c.in.inRealtime = (i % 2) == 1;
        // The two words alternate between 1 and 0, so each fires on its own turn; the return to 0
        // is silent.
        c.events[8] = c.in.inRealtime ? 1 : 0;
        c.events[9] = c.in.inRealtime ? 0 : 1;
        // Entering: event + InRealtime; leaving: event + InRealtime + de-realtime snapshot.
        unlimited += c.in.inRealtime ? 2 : 3;
        const int64_t now = i * tick;
        for (auto& l : Update(c, now)) perSecond[now / kSec].push_back(l);
        EXPECT_EQ(tracker.InRealtime(), c.in.inRealtime) << "the state still follows every copy";
    }
    const std::string heldText = " lines held back in the last second";
    size_t logged = 0, held = 0;
    auto account = [&](const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
            if (l.find(heldText) == std::string::npos) {
                ++logged;
                continue;
            }
            // Skips the bracketed tag and the space after it; stoul then reads the count and stops
            // at the text behind it.
            held += std::stoul(l.substr(l.find(']') + 2));
        }
    };
    for (int s = 0; s < 3; ++s) {
        const auto& lines = perSecond[s];
        const auto heldLines = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(heldText) != std::string::npos;
        });
        // 60 + 20 leaves one line to spare under 81; later seconds allow 20, the count line and
        // one to spare.
        EXPECT_LE(lines.size(), s == 0 ? 81u : 22u) << "second " << s;  // a reserve of 60, then 20 a second
        EXPECT_EQ(heldLines, s == 0 ? 0 : 1) << "second " << s;
        account(lines);
    }
    // Quiet afterwards: one line with the rest of the count, then nothing.
    const auto after = Update(c, 4 * kSec);
    ASSERT_EQ(after.size(), 1u);
    account(after);
    EXPECT_EQ(logged + held, unlimited) << "every change is either logged or counted";
    EXPECT_TRUE(Update(c, 6 * kSec).empty());
    // A single change later is logged at once.
    c.in.gamePhase = 5;
    EXPECT_EQ(Update(c, 7 * kSec).size(), 1u);
}
