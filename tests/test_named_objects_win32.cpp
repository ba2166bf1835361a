// The Windows bodies under the game connection: named file mappings, the auto-reset event, the
// game's lock objects and the game-window check, against the real Win32 objects.
#include "FakeGame.h"
#include "game/GamePresence.h"
#include "logging/Logger.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Named Win32 objects are visible to other processes of the session, so each test builds its names
// from its own tag and UniqueSuffix.
std::string Name(const char* tag) { return "rimtor" + UniqueSuffix(tag); }

// Follows one name through its whole life: absent, created, opened a second time, read through a
// third view, then gone. Windows keeps a named section only while something still refers to it, so
// the order of the Close calls at the end is what the test is about.
TEST(NamedMappingWin32, CreateOpenShareAndVanishWithTheLastHandle) {
    const std::string name = Name("map");
    NamedMapping reader;
    EXPECT_EQ(reader.OpenReadOnly(name, 4096), NamedMapping::Result::NotFound);
    EXPECT_FALSE(NamedMapping::Exists(name));

    NamedMapping owner;
    bool created = false;
    ASSERT_EQ(owner.CreateOrOpen(name, 4096, &created), NamedMapping::Result::Ok);
    EXPECT_TRUE(created);
    const auto* bytes = static_cast<const unsigned char*>(owner.Data());
    EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](unsigned char b) { return b == 0; })) << "a new object is zeroed";
    // Four bytes take in the terminating zero, so the string comparison through the second view
    // stops inside the mapping.
    std::memcpy(owner.Data(), "LMU", 4);

    NamedMapping second;
    ASSERT_EQ(second.CreateOrOpen(name, 4096, &created), NamedMapping::Result::Ok);
    EXPECT_FALSE(created);
    EXPECT_STREQ(static_cast<const char*>(second.Data()), "LMU") << "an existing object keeps its contents";

    ASSERT_EQ(reader.OpenReadOnly(name, 4096), NamedMapping::Result::Ok);
    // Written after the reader opened, and at offset 100 to stay clear of the first text: the
    // reader can find it only if it reads the shared pages, not a copy taken at open.
    std::memcpy(static_cast<char*>(second.Data()) + 100, "live", 5);
    char seen[5] = {};
    ASSERT_TRUE(reader.ReadAt(100, seen, sizeof(seen)));
    EXPECT_STREQ(seen, "live") << "views share one object";
    EXPECT_TRUE(NamedMapping::Exists(name));

    // Both read-write views go first, leaving the read-only one as the last holder. The Exists
    // calls must not leave a handle open themselves, or the name would outlive reader.Close.
    owner.Close();
    second.Close();
    EXPECT_TRUE(NamedMapping::Exists(name)) << "the reader's handle keeps the name";
    reader.Close();
    EXPECT_FALSE(NamedMapping::Exists(name));
}

// The refused open leaves the reader closed but still reports the size it found. That size is
// checked as a range because Windows rounds a view up to whole pages: 64 bytes asked for can show
// as 4096.
TEST(NamedMappingWin32, AShortObjectIsRefusedWithItsSize) {
    const std::string name = Name("short");
    NamedMapping owner;
    ASSERT_EQ(owner.CreateOrOpen(name, 64, nullptr), NamedMapping::Result::Ok);
    NamedMapping reader;
    EXPECT_EQ(reader.OpenReadOnly(name, kGameDataSize), NamedMapping::Result::TooSmall);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_GE(reader.ObjectSize(), 64u);
    EXPECT_LT(reader.ObjectSize(), kGameDataSize);
}

// The game's section is 324,820 bytes: mapped whole, its view's real size bounds every read.
TEST(NamedMappingWin32, TheGamesOwnSizeIsMappedWholeAndReadWithinItsView) {
    const std::string name = Name("exact");
    NamedMapping game;
    ASSERT_EQ(game.CreateOrOpen(name, kGameDataSize, nullptr), NamedMapping::Result::Ok);
    // The marker fills the last four bytes, offsets 324,816 to 324,819, so a mapping cut short by
    // even one byte could not return it.
    std::memcpy(static_cast<char*>(game.Data()) + kGameDataSize - 4, "end", 4);
    NamedMapping reader;
    ASSERT_EQ(reader.OpenReadOnly(name, kGameDataSize), NamedMapping::Result::Ok);
    EXPECT_GE(reader.ObjectSize(), kGameDataSize);
    char last[4] = {};
    ASSERT_TRUE(reader.ReadAt(kGameDataSize - 4, last, sizeof(last)));
    EXPECT_STREQ(last, "end");
    // The read starts inside the view but its four bytes would end two past it, so the check has
    // to cover offset plus length, not the offset alone.
    EXPECT_FALSE(reader.ReadAt(reader.ObjectSize() - 2, last, sizeof(last))) << "past the view";
}

// Two handles to one event stand in for the game and its reader: what one signals the other must
// receive, and a wait through either uses the signal up for both.
TEST(NamedEventWin32, AutoResetWakesOneWaiterAcrossHandles) {
    const std::string name = Name("event");
    NamedEvent a, b;
    bool created = false;
    ASSERT_TRUE(a.CreateOrOpen(name, &created));
    EXPECT_TRUE(created);
    ASSERT_TRUE(b.CreateOrOpen(name, &created));
    EXPECT_FALSE(created);

    EXPECT_EQ(b.Wait(0), NamedEvent::WaitResult::TimedOut) << "created non-signalled";
    a.Signal();
    a.Signal();  // an event is set or not: no second wake-up is banked
    EXPECT_EQ(b.Wait(0), NamedEvent::WaitResult::Signaled);
    EXPECT_EQ(a.Wait(0), NamedEvent::WaitResult::TimedOut) << "the wait reset it";
    EXPECT_EQ(a.Wait(20), NamedEvent::WaitResult::TimedOut);

    // An event that was never opened reports Failed, not TimedOut, so a caller can tell a missing
    // event from a quiet one.
    NamedEvent closed;
    EXPECT_EQ(closed.Wait(0), NamedEvent::WaitResult::Failed);
}

// Two openers of the same lock words and event take turns: the first holds the lock while the
// second opens it, times out after 20 ms, and gets it once the first releases. Opening must leave
// mBusy alone, or the second opener would walk into a lock still held.
TEST(GameLockWin32, AnExistingLockKeepsItsWordsAndTheLockWorksAcrossOpeners) {
    const std::string data = Name("lockdata"), event = Name("lockevent");
    SharedMemoryLock game;
    ASSERT_TRUE(game.Open(data, event));
    ASSERT_TRUE(AcquireGameLock(*game.data, game.event));
    EXPECT_EQ(game.data->mBusy, 1);

    SharedMemoryLock reader;
    ASSERT_TRUE(reader.Open(data, event));
    EXPECT_EQ(reader.data->mBusy, 1) << "opening an existing lock must not reset it";
    EXPECT_FALSE(AcquireGameLock(*reader.data, reader.event, 20)) << "held by the game";
    EXPECT_EQ(reader.data->mWaiters, 0) << "a waiter that gave up has left";
    ReleaseGameLock(*game.data, game.event);
    EXPECT_TRUE(AcquireGameLock(*reader.data, reader.event));
    ReleaseGameLock(*reader.data, reader.event);
}

// A message-only window of the predefined STATIC class: it never appears on screen and needs no
// class registration. DestroyWindow works only from the thread that created the window, so the
// tests do both on their own thread.
HWND MakeWindow() {
    return CreateWindowExW(0, L"STATIC", L"game", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

uint64_t AsHandle(HWND w) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(w)); }

// The mapping is never opened, so the answer rests on the window handle alone. Zero means no
// window is known and must not count as a closed one; the same nonzero handle changes the answer
// once its window is destroyed.
TEST(GamePresenceWin32, TheGameHasGoneWhenItsWindowIsDestroyed) {
    NamedMapping none;
    EXPECT_FALSE(GameHasGone(none, 0)) << "a game that published no window";
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(GameHasGone(none, AsHandle(w)));
    DestroyWindow(w);
    EXPECT_TRUE(GameHasGone(none, AsHandle(w)));
}

TEST(GameConnectorWin32, TheGameWindowClosingDisconnectsAndTheNextGameConnects) {
    Logger::Instance().Close();
    auto game = std::make_unique<FakeGame>("window");
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    game->Block().mGeneric.mGameWindow = AsHandle(w);
    GameConnector c(game->names);
    c.SetTransitionSink([](const char*) {});
    // Static, so that the clock lambda can read it without a capture; the test moves time by hand.
    static int64_t now = 1'000'000'000;
    c.SetClock([] { return now; });
    ASSERT_TRUE(c.Connect());
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    EXPECT_TRUE(c.IsConnected());

    DestroyWindow(w);
    now += GameConnector::kPresenceCheckIntervalNs;  // the window is asked about at that rate
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.CopyTelemetry(*dst));
    EXPECT_TRUE(c.IsStale(100));

    // The connector c is still alive here, and any handle it had kept would hold the named objects
    // in existence after the fake game is destroyed.
    game.reset();
    EXPECT_FALSE(c.Connect()) << "the game's objects went with it";
    FakeGame back("window");
    GameConnector again(back.names);
    again.SetTransitionSink([](const char*) {});
    EXPECT_TRUE(again.Connect());
}

// The game may publish its window after its data is up (seen with the handle written 1 s late):
// the handle of every copy counts, not only the one seen at connect.
TEST(GameConnectorWin32, AWindowPublishedAfterTheConnectionStillEndsIt) {
    Logger::Instance().Close();
    FakeGame game("late");
    GameConnector c(game.names);
    c.SetTransitionSink([](const char*) {});
    static int64_t now = 1'000'000'000;
    c.SetClock([] { return now; });
    ASSERT_TRUE(c.Connect());
    auto dst = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    c.CopyTelemetry(*dst);

    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    game.Block().mGeneric.mGameWindow = AsHandle(w);
    // This copy is the first to carry the new handle; the connection and the copy before it were
    // made without it.
    c.CopyTelemetry(*dst);
    now += GameConnector::kPresenceCheckIntervalNs;
    // Asked with the window still open, a full interval on, to show that the late handle alone
    // does not end the connection. The clock then moves another interval so that the next call
    // checks the window again.
    EXPECT_TRUE(c.IsConnected());
    DestroyWindow(w);
    now += GameConnector::kPresenceCheckIntervalNs;
    EXPECT_FALSE(c.IsConnected()) << "the window published late closed, and the game with it";
}

}  // namespace
