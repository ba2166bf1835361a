// Files the reader must not trust: a game file or bridge file truncated under the running reader,
// objects another user owns, and a mirror that comes without the game's lock objects.
#include "FakeBridge.h"
#include "FakeGame.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int64_t kMs = 1000000;
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }
int64_t g_wallNow = 1'800'000'000LL * 1'000'000'000LL;
int64_t FakeWallNow() { return g_wallNow; }
constexpr uint32_t kNobody = 65534;

std::string ShmPath(const std::string& name) { return "/dev/shm/" + name; }

// The player's car at `index` of `cars`, in realtime; scoring and telemetry flagged.
void Driving(SharedDataBlock& b, uint8_t index, double elapsed) {
    std::strcpy(b.mScoring.mTrackName, "Spa");
    b.mScoring.mNumVehicles = index + 1;
    b.mScoring.mInRealtime = 1;
    b.mActiveVehicles = static_cast<uint8_t>(index + 1);
    b.mPlayerHasVehicle = 1;
    b.mPlayerVehicleIndex = index;
    b.mVehicleTelemetry[index].mElapsedTime = elapsed;
    b.mGeneric.mEventState[SME_UPDATE_SCORING] = 1;
    b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 1;
}

class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5000 * kMs;
        names = GameObjectNames::WithSuffix(UniqueSuffix("hostile"));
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

// Whoever may write the file can cut it short at any moment (a mirror tool resizing it); a mapped
// page cut off would kill the program with SIGBUS. The reader notices, says so once, and treats it
// as the game gone.
TEST_F(HostileFilesTest, AFileTruncatedUnderTheReaderEndsTheConnectionOnce) {
    struct Case {
        const char* what;
        bool bridge;
        off_t size;
        uint8_t playerIndex;  // 100: its record lies past 300,000 bytes
    } cases[] = {
        {"mirror to 0", false, 0, 100},
        {"mirror to 4096", false, 4096, 100},
        {"mirror to 300,000", false, 300000, 100},
        {"mirror to 300,000, the copy's bytes still there", false, 300000, 2},
        {"bridge to 0", true, 0, 100},
        {"bridge to 4096", true, 4096, 100},
        {"bridge to 300,000", true, 300000, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        names = GameObjectNames::WithSuffix(UniqueSuffix("trunc"));
        std::unique_ptr<FakeGame> game;
        std::unique_ptr<FakeBridge> bridge;
        auto c = Connector();
        if (k.bridge) {
            bridge = std::make_unique<FakeBridge>(names);
            Driving(*bridge->block, k.playerIndex, 10.0);
            bridge->Beat(g_wallNow);
            bridge->Publish();
            EXPECT_FALSE(c->Connect());
            bridge->Beat(g_wallNow);
        } else {
            game = std::make_unique<FakeGame>(names);
            Driving(game->Block(), k.playerIndex, 10.0);
        }
        ASSERT_TRUE(c->Connect());
        ASSERT_TRUE(c->CopyTelemetry(*dst));
        const size_t before = log.Count("Disconnected: the file shrank");

        ASSERT_EQ(::truncate(ShmPath(k.bridge ? names.bridge : names.data).c_str(), k.size), 0);
        c->CopyTelemetry(*dst);        // cut between the tick's presence check and its copy
        for (int i = 0; i < 8; ++i) {  // 20 ms of physics ticks (no silence yet)
            g_now += 2500000;
            if (c->IsConnected()) c->CopyTelemetry(*dst);
        }
        EXPECT_FALSE(c->IsConnected());
        EXPECT_TRUE(c->IsStale(100));
        EXPECT_EQ(log.Count("Disconnected: the file shrank"), before + 1) << log.Text();
        EXPECT_FALSE(c->Connect());
        EXPECT_FALSE(c->Connect());
        EXPECT_EQ(log.Count("Disconnected: the file shrank"), before + 1);
    }
}

// Another local user could pre-create any of these names and steer this user's wheel through it
// (or truncate it under the reader): only this user's and root's objects are read.
TEST_F(HostileFilesTest, ObjectsOfAnotherUserAreIgnoredAndSaidOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    struct Case {
        const char* what;
        bool bridge;
        std::string (*path)(const GameObjectNames&);
    } cases[] = {
        {"the game's data", false, [](const GameObjectNames& n) { return ShmPath(n.data); }},
        {"the lock word", false, [](const GameObjectNames& n) { return ShmPath(n.lockData); }},
        {"the lock event", false, [](const GameObjectNames& n) { return ShmPath("sem." + n.lockEvent); }},
        {"the bridge's file", true, [](const GameObjectNames& n) { return ShmPath(n.bridge); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        names = GameObjectNames::WithSuffix(UniqueSuffix("owner"));
        std::unique_ptr<FakeGame> game;
        std::unique_ptr<FakeBridge> bridge;
        if (k.bridge) {
            bridge = std::make_unique<FakeBridge>(names);
            Driving(*bridge->block, 0, 10.0);
            bridge->Publish();
        } else {
            game = std::make_unique<FakeGame>(names);
            Driving(game->Block(), 0, 10.0);
        }
        ASSERT_EQ(::chown(k.path(names).c_str(), kNobody, kNobody), 0) << k.path(names);
        const size_t before = log.Count("belongs to user 65534, not to you or root");
        auto c = Connector();
        for (int i = 0; i < 2; ++i) {
            if (bridge) bridge->Beat(g_wallNow + i);
            EXPECT_FALSE(c->Connect());
        }
        EXPECT_FALSE(c->IsConnected());
        EXPECT_EQ(log.Count("belongs to user 65534, not to you or root"), before + 1) << log.Text();
    }
    EXPECT_EQ(log.Count("Connected to LMU Shared Memory"), 0u);
}

// The lock objects belong to whoever writes the data: a reader that made them would leave them in
// /dev/shm after it exits. Without them the data is read as it comes.
TEST_F(HostileFilesTest, AMirrorWithoutLockObjectsIsReadWithoutMakingThem) {
    FakeGame game(names);
    game.RemoveLock();
    Driving(game.Block(), 1, 10.0);
    auto c = Connector();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(c->Connect());
        EXPECT_TRUE(c->CopyTelemetry(*dst));
        EXPECT_EQ(+dst->mVehicleTelemetry[1].mElapsedTime, 10.0);
        EXPECT_TRUE(c->IsConnected());
        c->Disconnect();
    }
    struct stat st {};
    EXPECT_NE(::stat(ShmPath(names.lockData).c_str(), &st), 0) << "the lock word was made";
    EXPECT_NE(::stat(ShmPath("sem." + names.lockEvent).c_str(), &st), 0) << "the lock event was made";
    EXPECT_EQ(log.Count("has no lock objects"), 1u) << log.Text();
}

}  // namespace
