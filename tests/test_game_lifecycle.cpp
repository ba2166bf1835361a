// The connection as the game comes and goes: the force loop's retries and session ending, and the
// Proton bridge's file as the native reader sees it (published slots, heartbeat, removal).
#include "FakeBridge.h"
#include "FakeGame.h"
#include "config/Config.h"
#include "core/ForceLoop.h"
#include "game/BridgeFormat.h"
#include "support/LogCapture.h"
#include "support/LoopRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int64_t kMs = 1000000;
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }
int64_t g_wallNow = 0;
int64_t FakeWallNow() { return g_wallNow; }

// The player's car at index 0, in realtime, driven by the player; scoring and telemetry flagged.
void Driving(SharedDataBlock& b, double elapsed) {
    std::strcpy(b.mScoring.mTrackName, "Spa");
    b.mScoring.mNumVehicles = 1;
    b.mScoring.mInRealtime = 1;
    b.mScoring.mGamePhase = 5;
    b.mScoring.mSession = 10;
    b.mActiveVehicles = 1;
    b.mPlayerHasVehicle = 1;
    b.mPlayerVehicleIndex = 0;
    std::strcpy(b.mVehicleScoring[0].mVehicleName, "Porsche 963 #6");
    b.mVehicleScoring[0].mControl = kControlPlayer;
    b.mVehicleTelemetry[0].mElapsedTime = elapsed;
    b.mVehicleTelemetry[0].mDeltaTime = 0.01;
    b.mGeneric.mEventState[SME_UPDATE_SCORING] = 1;
    b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 1;
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5000 * kMs;
        g_wallNow = 1'800'000'000LL * 1000000000LL;
        names = GameObjectNames::WithSuffix(UniqueSuffix("life"));
        dst = std::make_unique<SharedDataBlock>();
        std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    }
    std::unique_ptr<GameConnector> Connector() {
        auto c = std::make_unique<GameConnector>(names);
        c->SetClock(&FakeNow);
        c->SetWallClock(&FakeWallNow);
        c->SetTransitionSink([](const char*) {});
        return c;
    }

    LogCapture log;
    GameObjectNames names;
    std::unique_ptr<SharedDataBlock> dst;
};

}  // namespace

TEST(BridgeFormat, ReaderTakesOnlyWholePublishedSlots) {
    auto file = std::make_unique<unsigned char[]>(kBridgeFileSize);
    void* f = file.get();
    EXPECT_EQ(BridgeCheckHeader(f, kBridgeFileSize), BridgeCheck::BadMagic) << "a file not yet written";
    BridgeInitHeader(f, 1);
    ASSERT_EQ(BridgeCheckHeader(f, kBridgeFileSize), BridgeCheck::Ok);

    BridgeRead read{};
    EXPECT_FALSE(BridgeReadBegin(f, read)) << "nothing published yet";

    auto block = std::make_unique<SharedDataBlock>();
    std::memset(block.get(), 0, sizeof(SharedDataBlock));
    block->mVehicleTelemetry[0].mElapsedTime = 1.5;
    BridgePublish(f, *block);
    ASSERT_TRUE(BridgeReadBegin(f, read));
    EXPECT_EQ(read.data->mVehicleTelemetry[0].mElapsedTime, 1.5);
    EXPECT_TRUE(BridgeReadValid(f, read));

    // The bridge writes the other slot first: a reader of the published one is undisturbed...
    block->mVehicleTelemetry[0].mElapsedTime = 2.5;
    BridgePublish(f, *block);
    EXPECT_TRUE(BridgeReadValid(f, read));
    // ...until it laps the reader and rewrites the slot under it.
    BridgePublish(f, *block);
    EXPECT_FALSE(BridgeReadValid(f, read));

    // A slot caught half-written (its sequence odd) is not read at all.
    auto& h = *static_cast<BridgeHeader*>(f);
    h.sequence[h.publishedSlot] |= 1u;
    EXPECT_FALSE(BridgeReadBegin(f, read));
}

TEST(BridgeFormat, HeadersOfOtherFilesAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(BridgeHeader&);
        size_t size;
        BridgeCheck want;
    } cases[] = {
        {"whole", [](BridgeHeader&) {}, kBridgeFileSize, BridgeCheck::Ok},
        {"truncated", [](BridgeHeader&) {}, kBridgeFileSize - 1, BridgeCheck::TooSmall},
        {"header only", [](BridgeHeader&) {}, 100, BridgeCheck::TooSmall},
        {"other magic", [](BridgeHeader& h) { h.magic = 0x12345678; }, kBridgeFileSize, BridgeCheck::BadMagic},
        {"newer version", [](BridgeHeader& h) { h.version = kBridgeVersion + 1; }, kBridgeFileSize,
         BridgeCheck::BadVersion},
        {"other slot size", [](BridgeHeader& h) { h.slotSize = 324820; }, kBridgeFileSize, BridgeCheck::BadGeometry},
        {"moved slot", [](BridgeHeader& h) { h.slotOffset[1] += 8; }, kBridgeFileSize, BridgeCheck::BadGeometry},
    };
    auto file = std::make_unique<unsigned char[]>(kBridgeFileSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BridgeInitHeader(file.get(), 1);
        c.spoil(*reinterpret_cast<BridgeHeader*>(file.get()));
        EXPECT_EQ(BridgeCheckHeader(file.get(), c.size), c.want);
    }
}

TEST_F(LifecycleTest, BridgeIsPreferredAndItsSilenceOrRemovalEndsTheConnection) {
    FakeGame mirror(names);  // another mirror tool's file under the same names
    mirror.Block().mVehicleTelemetry[0].mElapsedTime = 111.0;
    {
        FakeBridge bridge(names);
        Driving(*bridge.block, 42.0);
        bridge.Beat(g_wallNow);
        bridge.Publish();

        auto c = Connector();
        ASSERT_TRUE(bridge.Beating(g_wallNow, [&] { return c->Connect(); })) << "a live bridge, at the first attempt";
        EXPECT_EQ(c->Source(), GameSource::Bridge);
        EXPECT_TRUE(c->CopyTelemetry(*dst));
        EXPECT_EQ(dst->mVehicleTelemetry[0].mElapsedTime, 42.0) << "read from the bridge, not the mirror file";

        // A half-written published slot: the copy is skipped and the last good data stays.
        bridge.Header().sequence[bridge.Header().publishedSlot] |= 1u;
        bridge.block->mVehicleTelemetry[0].mElapsedTime = 99.0;
        EXPECT_FALSE(c->CopyTelemetry(*dst));
        EXPECT_EQ(dst->mVehicleTelemetry[0].mElapsedTime, 42.0);
        bridge.Publish();  // the bridge finishes with the other slot
        EXPECT_TRUE(c->CopyTelemetry(*dst));
        EXPECT_EQ(dst->mVehicleTelemetry[0].mElapsedTime, 99.0);

        // A heartbeat that keeps moving keeps the connection, however long; a still one for
        // 250 ms ends it.
        for (int i = 0; i < 20; ++i) {
            g_now += 100 * kMs;
            bridge.Beat(g_wallNow);
            ASSERT_TRUE(c->IsConnected()) << i;
        }
        g_now += 200 * kMs;
        EXPECT_TRUE(c->IsConnected());
        g_now += 100 * kMs;
        EXPECT_FALSE(c->IsConnected());
        EXPECT_EQ(c->Source(), GameSource::None);
        EXPECT_EQ(log.Count("[GameConnector] Disconnected: the bridge's heartbeat stopped"), 1u);
        EXPECT_FALSE(c->IsConnected());
        EXPECT_EQ(log.Count("[GameConnector] Disconnected:"), 1u) << "said once";

        // Beating again: the next attempt takes the bridge back.
        bridge.Beat(g_wallNow);
        ASSERT_TRUE(c->Connect());
        EXPECT_EQ(c->Source(), GameSource::Bridge);
        NamedMapping::Unlink(names.bridge);  // the game ended: the bridge removes its file
        EXPECT_FALSE(c->IsConnected());
        EXPECT_EQ(log.Count("[GameConnector] Disconnected: the bridge removed its file (the game ended)"), 1u);

        // Without the bridge the mirror file is read, lock and all.
        ASSERT_TRUE(c->Connect());
        EXPECT_EQ(c->Source(), GameSource::MirrorFile);
    }
}

TEST_F(LifecycleTest, ABridgeFileIsTakenOnlyOnceItsHeartbeatMoves) {
    auto c = Connector();
    {
        FakeBridge crashed(names);
        Driving(*crashed.block, 42.0);
        crashed.Beat(g_wallNow);
        crashed.Publish();
        // Its last beat is recent but does not move: a bridge that crashed a moment ago. Taking it
        // would hold its last force until the silence is noticed.
        EXPECT_FALSE(c->Connect());
        EXPECT_FALSE(c->Connect());
        EXPECT_EQ(log.Count("its heartbeat does not move"), 1u) << log.Text();
        g_wallNow += 30'000'000'000LL;  // 30 s later it is refused at once, for its age
        EXPECT_FALSE(c->Connect());
        EXPECT_FALSE(c->Connect());
        EXPECT_EQ(log.Count("heartbeat is 30 s old"), 1u);
        crashed.Header().version = kBridgeVersion + 7;
        EXPECT_FALSE(c->Connect());
        EXPECT_FALSE(c->Connect());
        EXPECT_EQ(log.Count("written by another version of the bridge"), 1u);
        EXPECT_EQ(log.Count("Connected to LMU Shared Memory"), 0u);

        // A bridge that beats again (one beat since the last attempt is enough) is taken.
        crashed.Header().version = kBridgeVersion;
        crashed.Beat(g_wallNow);
        ASSERT_TRUE(c->Connect());
        EXPECT_TRUE(c->CopyTelemetry(*dst));
        EXPECT_EQ(dst->mVehicleTelemetry[0].mElapsedTime, 42.0);
    }
    EXPECT_FALSE(c->IsConnected());
    EXPECT_FALSE(c->Connect()) << "no file, no game";
}

// The bridge rewrites a slot while the reader copies it only when it laps the reader (publishes
// twice during one copy); such a copy is taken again, and the force loop's block never holds a
// mix of two publications, also when every attempt was overrun.
TEST_F(LifecycleTest, ABridgeSlotRewrittenDuringTheCopyIsRetriedAndNeverTorn) {
    FakeBridge bridge(names);
    constexpr int kCars = 104;
    constexpr size_t kText = 60000;
    // Publication n carries the byte n at both ends of every copied region, so a copy that took
    // parts of two publications shows two bytes.
    auto ends = [](SharedDataBlock& b) {
        auto* scoring = reinterpret_cast<uint8_t*>(b.mVehicleScoring);
        auto* telemetry = reinterpret_cast<uint8_t*>(b.mVehicleTelemetry);
        auto* text = reinterpret_cast<uint8_t*>(b.mResultsStream);
        return std::array<uint8_t*, 7>{reinterpret_cast<uint8_t*>(b.mGeneric.mOptionsPage),
                                       scoring,
                                       scoring + sizeof(b.mVehicleScoring) - 1,
                                       telemetry,
                                       telemetry + sizeof(b.mVehicleTelemetry) - 1,
                                       text,
                                       text + kText - 1};
    };
    auto fill = [&](uint8_t n) {
        SharedDataBlock& b = *bridge.block;
        for (uint8_t* at : ends(b)) *at = n;
        b.mGeneric.mEventState[SME_UPDATE_SCORING] = 1;
        b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 1;
        b.mScoring.mNumVehicles = kCars;
        b.mResultsStreamSize = kText;
        b.mActiveVehicles = kCars;
        b.mPlayerHasVehicle = 1;
        b.mPlayerVehicleIndex = 50;
    };
    fill(1);
    bridge.Beat(g_wallNow);
    bridge.Publish();
    auto c = Connector();
    c->SetCopyScope(CopyScope::Everything);  // the longest copy: the most chances to be lapped
    ASSERT_TRUE(bridge.Beating(g_wallNow, [&] { return c->Connect(); }));

    std::atomic<bool> reading{true};
    std::atomic<uint64_t> publications{0};
    std::thread writer([&] {
        for (uint8_t n = 2; reading.load(); n = n == 255 ? 1 : n + 1) {
            fill(n);
            bridge.Publish();
            publications.fetch_add(1);
        }
    });
    // Most copies are overrun by this writer, which publishes without pause; enough get through.
    // Read on until both kinds were seen (a busy machine may hold the writer back for a while).
    uint64_t copies = 0, taken = 0, torn = 0;
    while (copies < 50000 && (taken < 20 || c->SkippedCopies() < 20)) {
        c->CopyTelemetry(*dst);
        ++copies;
        taken = copies - c->SkippedCopies();
        const auto marks = ends(*dst);
        const uint8_t first = *marks[0];
        torn += std::all_of(marks.begin(), marks.end(), [&](const uint8_t* m) { return *m == first; }) ? 0 : 1;
    }
    reading.store(false);
    writer.join();
    EXPECT_EQ(torn, 0u) << "of " << copies << " copies (" << taken << " taken), during " << publications.load()
                        << " publications";
    EXPECT_GT(taken, 0u) << "no copy got through";
    // Instrumented builds can slow the writer below the reader's pace: then nothing was lapped.
    if (c->SkippedCopies() == 0) GTEST_SKIP() << "the writer never lapped the reader: nothing was tested";
}

namespace {

// Runs the loop for `ms` milliseconds of fake time; `frame` is told each millisecond.
template <typename Frame>
void RunLoop(ForceLoop& loop, int ms, Frame frame) {
    for (int i = 0; i < ms; ++i) {
        g_now += kMs;
        frame();
        loop.Tick(g_now);
    }
}

}  // namespace

TEST_F(LifecycleTest, LoopConnectsWhenTheGameAppearsAndEndsTheSessionWhenItGoes) {
    auto c = Connector();
    LoopRig rig(*c);
    ForceLoop& loop = rig.loop;
    loop.StartCounters(g_now);
    RunLoop(loop, 1000, [] {});
    EXPECT_FALSE(c->IsConnected());

    double elapsed = 10.0;
    auto drive = [&](FakeGame& game) {
        return [&] {
            elapsed += 0.001;
            Driving(game.Block(), elapsed);
        };
    };
    {
        FakeGame game(names);
        // Found by the next attempt, at most 2 s after the game appeared.
        int waited = 0;
        while (!c->IsConnected() && waited < 2100) {
            RunLoop(loop, 1, drive(game));
            ++waited;
        }
        ASSERT_TRUE(c->IsConnected()) << "not connected 2.1 s after the game appeared";
        EXPECT_EQ(c->Source(), GameSource::MirrorFile);
        RunLoop(loop, 50, drive(game));
        EXPECT_EQ(log.Count("[Game] User entered driving session"), 1u);

        game.Gone();               // the game quits and removes its objects
        RunLoop(loop, 30, [] {});  // noticed within the presence-check interval (25 ms)
        EXPECT_EQ(log.Count("[GameConnector] Disconnected: the game's data object was removed or replaced"), 1u);
        EXPECT_EQ(log.Count("[Game] User exited driving session."), 1u);
        RunLoop(loop, 3000, [] {});
        EXPECT_EQ(log.Count("[GameConnector] Disconnected:"), 1u);
    }
    {
        // A new game under the same names.
        FakeGame game(names);
        RunLoop(loop, 2100, drive(game));
        EXPECT_TRUE(c->IsConnected());
        EXPECT_EQ(log.Count("[GameConnector] Connected to LMU Shared Memory."), 2u);
        EXPECT_EQ(log.Count("[Game] User entered driving session"), 2u);
    }
}

TEST_F(LifecycleTest, FrozenDataEndsTheSessionAndAReplacedObjectIsANewGame) {
    auto c = Connector();
    LoopRig rig(*c);
    ForceLoop& loop = rig.loop;
    loop.StartCounters(g_now);
    double elapsed = 10.0;
    auto game = std::make_unique<FakeGame>(names);
    auto drive = [&] {
        elapsed += 0.001;
        Driving(game->Block(), elapsed);
    };
    RunLoop(loop, 100, drive);
    ASSERT_EQ(log.Count("[Game] User entered driving session"), 1u);

    // Killed: the objects stay, nothing moves. After 2 s that is said once, and the car is left.
    RunLoop(loop, 1900, [] {});
    EXPECT_EQ(log.Count("The game's data stopped"), 0u);
    RunLoop(loop, 200, [] {});
    EXPECT_EQ(log.Count("[GameConnector] The game's data stopped: nothing new for 2 s."), 1u);
    EXPECT_EQ(log.Count("[Game] User exited driving session."), 1u);
    EXPECT_TRUE(c->IsConnected()) << "a stalled game may come back";
    RunLoop(loop, 3000, [] {});
    EXPECT_EQ(log.Count("The game's data stopped"), 1u);

    // A new game takes over the leftover objects' name (as the simulator's --replace does).
    NamedMapping::Unlink(names.data);
    game->ownsNames = false;
    game = std::make_unique<FakeGame>(names);
    RunLoop(loop, 2100, drive);
    EXPECT_EQ(log.Count("[GameConnector] Disconnected: the game's data object was removed or replaced"), 1u);
    EXPECT_EQ(log.Count("[GameConnector] The game's data resumed."), 0u) << "a new connection, not a resume";
    EXPECT_TRUE(c->IsConnected());
    EXPECT_EQ(log.Count("[Game] User entered driving session"), 2u);
}

TEST_F(LifecycleTest, DataThatStallsAndResumesIsToldOnceEach) {
    auto c = Connector();
    LoopRig rig(*c);
    ForceLoop& loop = rig.loop;
    loop.StartCounters(g_now);
    FakeGame game(names);
    double elapsed = 10.0;
    auto drive = [&] {
        elapsed += 0.001;
        Driving(game.Block(), elapsed);
    };
    RunLoop(loop, 100, drive);
    RunLoop(loop, 2500, [] {});
    RunLoop(loop, 100, drive);
    EXPECT_EQ(log.Count("The game's data stopped"), 1u);
    EXPECT_EQ(log.Count("[GameConnector] The game's data resumed."), 1u);
    EXPECT_EQ(log.Count("[Game] User entered driving session"), 2u);
}
