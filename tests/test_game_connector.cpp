#include "FakeGame.h"
#include "logging/Logger.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }
constexpr int64_t kMs = 1000000;

std::string LogText() { return ReadTextFile(Logger::Instance().Path()); }

class GameConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rimtor_connector_" + std::to_string(::getpid()));
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Logger::Instance().Init(std::string(info->name()) + ".log", dir.string(), false);
        g_now = 1000 * kMs;
        dst = std::make_unique<SharedDataBlock>();
        std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    }
    void TearDown() override {
        Logger::Instance().Close();
        fs::remove_all(dir);
    }

    std::unique_ptr<GameConnector> Connector(const FakeGame& game) {
        auto c = std::make_unique<GameConnector>(game.names);
        c->SetClock(&FakeNow);
        c->SetTransitionSink([this](const char* l) { transitions.emplace_back(l); });
        return c;
    }

    // A player car at index 2 with telemetry and scoring flagged as fresh.
    static void Drive(SharedDataBlock& b) {
        std::strcpy(b.mScoring.mTrackName, "Spa");
        b.mScoring.mNumVehicles = 3;
        b.mScoring.mInRealtime = 1;
        b.mActiveVehicles = 3;
        b.mPlayerHasVehicle = 1;
        b.mPlayerVehicleIndex = 2;
        std::strcpy(b.mVehicleScoring[2].mVehicleName, "Porsche 963 #6");
        b.mVehicleTelemetry[2].mElapsedTime = 10.0;
        b.mGeneric.mEventState[SME_UPDATE_SCORING] = 1;
        b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 1;
    }

    fs::path dir;
    std::unique_ptr<SharedDataBlock> dst;
    std::vector<std::string> transitions;
};

TEST_F(GameConnectorTest, ConnectRefusesMissingAndShortMappingsAndConnectsOnce) {
    const GameObjectNames absent = GameObjectNames::WithSuffix(UniqueSuffix("absent"));
    GameConnector none(absent);
    EXPECT_FALSE(none.Connect());
    EXPECT_FALSE(none.IsConnected());
    EXPECT_TRUE(none.IsStale(100));
    EXPECT_FALSE(none.CopyTelemetry(*dst));

    {
        FakeGame shortGame("short", 4096);  // reading past its end would raise SIGBUS
        auto c = Connector(shortGame);
        EXPECT_FALSE(c->Connect());
        EXPECT_FALSE(c->Connect());  // retried by the window every 2 s: reported once
        EXPECT_FALSE(c->IsConnected());
    }
    std::string log = LogText();
    EXPECT_EQ(CountOf(log, "is 4096 bytes, expected at least 324820. Not connecting."), 1u) << log;
    EXPECT_EQ(CountOf(log, "Connected to LMU Shared Memory"), 0u);

    FakeGame game("connect");
    Drive(game.Block());
    game.Block().mScoring.mSession = 10;
    game.Block().mScoring.mGamePhase = 5;
    game.Block().mVehicleScoring[2].mControl = 1;
    auto c = Connector(game);
    EXPECT_TRUE(c->Connect());
    EXPECT_TRUE(c->Connect());
    EXPECT_TRUE(c->IsConnected());
    // Seeded from the live view before any copy.
    EXPECT_TRUE(c->SessionActive());
    EXPECT_TRUE(c->InRealtime());
    EXPECT_EQ(c->SessionType(), 10);
    EXPECT_EQ(c->GamePhase(), 5);
    EXPECT_EQ(c->PlayerControl(), 1);
    EXPECT_EQ(CountOf(LogText(), "[GameConnector] Connected to LMU Shared Memory."), 1u);
}

// The game's data ends at 324,820 bytes; our block has 4 bytes of tail padding after that, which
// no copy reads: an object of the game's own size is read to its last car's record.
TEST_F(GameConnectorTest, AnObjectOfTheGamesOwnSizeIsReadToItsEnd) {
    const struct {
        size_t size;
        bool accepted;
    } cases[] = {{300000, false}, {kGameDataSize, true}, {kSharedDataBlockSize, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        FakeGame game("size", k.size);
        auto c = Connector(game);
        c->SetCopyScope(CopyScope::Everything);
        ASSERT_EQ(c->Connect(), k.accepted);
        if (!k.accepted) continue;
        SharedDataBlock& b = game.Block();  // only an object that holds them has these bytes
        b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 1;
        b.mActiveVehicles = 104;
        b.mPlayerHasVehicle = 1;
        b.mPlayerVehicleIndex = 103;
        b.mVehicleTelemetry[103].mElapsedTime = 7.0;
        b.mVehicleTelemetry[103].mWheel[3].mVerticalTireDeflection = 0.25;  // near the very end
        std::memset(dst.get(), 0, sizeof(SharedDataBlock));
        EXPECT_FALSE(c->CopyTelemetry(*dst));  // not in realtime
        EXPECT_EQ(+dst->mVehicleTelemetry[103].mElapsedTime, 7.0);
        EXPECT_EQ(+dst->mVehicleTelemetry[103].mWheel[3].mVerticalTireDeflection, 0.25);
        EXPECT_EQ(std::memcmp(dst->pad_4F4D4, "\0\0\0\0", 4), 0) << "the padding stays zero";
        EXPECT_TRUE(c->IsConnected());
    }
}

TEST_F(GameConnectorTest, CopiesFlaggedRegionsClampsCountsAndFixesPointers) {
    FakeGame game("regions");
    SharedDataBlock& b = game.Block();
    Drive(b);
    b.mScoring.mNumVehicles = 500;
    b.mActiveVehicles = 200;
    b.mResultsStreamSize = 1u << 20;
    std::memset(b.mResultsStream, 'R', sizeof(b.mResultsStream));
    std::memset(b.mPaths, 'P', sizeof(b.mPaths));
    b.mVehicleScoring[103].mPitState = 4;
    b.mVehicleTelemetry[103].mEngineRpm = 9000;
    auto c = Connector(game);
    c->SetCopyScope(CopyScope::Everything);
    ASSERT_TRUE(c->Connect());

    EXPECT_TRUE(c->CopyTelemetry(*dst));
    EXPECT_EQ(dst->mScoring.mNumVehicles, 104);
    EXPECT_EQ(dst->mActiveVehicles, 104);
    EXPECT_EQ(dst->mVehicleScoring[103].mPitState, 4);
    EXPECT_EQ(+dst->mVehicleTelemetry[103].mEngineRpm, 9000);
    EXPECT_EQ(dst->mResultsStreamSize, 65535u);
    EXPECT_EQ(dst->mResultsStream[65534], 'R');
    EXPECT_EQ(dst->mResultsStream[65535], '\0');
    EXPECT_EQ(+dst->mScoring.mVehicleScoringPtr, dst->mVehicleScoring);  // + : a copy of the packed field
    EXPECT_EQ(+dst->mScoring.mResultsStreamPtr, dst->mResultsStream);
    EXPECT_EQ(dst->mPaths[0], '\0');  // no paths event: not copied

    // Regions whose flag is 0 keep their previous contents; the generic area always follows.
    b.mGeneric.mEventState[SME_UPDATE_SCORING] = 0;
    b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 0;
    b.mGeneric.mEventState[SME_UPDATE_PATHS] = 3;
    b.mGeneric.mGameFfbTorque = 0.5f;
    std::strcpy(b.mVehicleScoring[2].mVehicleName, "Other car");
    b.mVehicleTelemetry[2].mElapsedTime = 11.0;
    b.mScoring.mNumVehicles = 2;
    EXPECT_TRUE(c->CopyTelemetry(*dst));
    EXPECT_FLOAT_EQ(dst->mGeneric.mGameFfbTorque, 0.5f);
    EXPECT_STREQ(dst->mVehicleScoring[2].mVehicleName, "Porsche 963 #6");
    EXPECT_EQ(+dst->mVehicleTelemetry[2].mElapsedTime, 10.0);
    EXPECT_EQ(dst->mScoring.mNumVehicles, 104);
    EXPECT_EQ(dst->mPaths[kPathsSize - 1], 'P');

    // Negative counts copy nothing.
    b.mGeneric.mEventState[SME_UPDATE_SCORING] = 2;
    b.mScoring.mNumVehicles = -7;
    b.mResultsStreamSize = 0;
    EXPECT_TRUE(c->CopyTelemetry(*dst));
    EXPECT_EQ(dst->mScoring.mNumVehicles, 0);
    EXPECT_EQ(dst->mResultsStream[0], '\0');
}

// The program's copy takes the player's telemetry record and no other car's; everything else is
// the same as the whole copy's, which the bridge still makes.
TEST_F(GameConnectorTest, TheProgramsCopyTakesOnlyThePlayersTelemetryRecord) {
    FakeGame game("scope");
    SharedDataBlock& b = game.Block();
    Drive(b);
    b.mActiveVehicles = 20;
    b.mScoring.mNumVehicles = 20;
    for (int i = 0; i < 20; ++i) {
        b.mVehicleTelemetry[i].mEngineRpm = 1000 + i;
        b.mVehicleScoring[i].mPitState = static_cast<uint8_t>(i % 5);
    }
    auto whole = std::make_unique<SharedDataBlock>();
    std::memset(whole.get(), 0, sizeof(SharedDataBlock));
    auto c = Connector(game);
    ASSERT_TRUE(c->Connect());

    struct Case {
        const char* what;
        uint8_t playerIndex, hasVehicle, active;
        int copiedRecord;  // -1: no telemetry record copied
    };
    const Case cases[] = {
        {"the player's car", 2, 1, 20, 2},
        {"the player in another car", 7, 1, 20, 7},
        {"the player's index past the active cars", 19, 1, 10, -1},
        {"no car for the player", 4, 0, 20, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::memset(dst.get(), 0, sizeof(SharedDataBlock));
        std::memset(whole.get(), 0, sizeof(SharedDataBlock));
        b.mPlayerVehicleIndex = k.playerIndex;
        b.mPlayerHasVehicle = k.hasVehicle;
        b.mActiveVehicles = k.active;
        EXPECT_TRUE(c->CopyTelemetry(*dst));
        CopyGameRegions(b, *whole, CopyScope::Everything);
        for (int i = 0; i < 20; ++i) {
            const double expected = i == k.copiedRecord ? 1000 + i : 0;
            EXPECT_EQ(+dst->mVehicleTelemetry[i].mEngineRpm, expected) << "record " << i;
            std::memset(&whole->mVehicleTelemetry[i], 0, sizeof(VehicleTelemetry));
            std::memset(&dst->mVehicleTelemetry[i], 0, sizeof(VehicleTelemetry));
        }
        EXPECT_EQ(dst->mVehicleScoring[19].mPitState, 19 % 5);  // all scoring records still come
        // Apart from the telemetry records (compared above) and the pointers into each copy's own
        // arrays, both copies are the same bytes.
        for (SharedDataBlock* copy : {dst.get(), whole.get()}) {
            copy->mScoring.mVehicleScoringPtr = nullptr;
            copy->mScoring.mResultsStreamPtr = nullptr;
        }
        EXPECT_EQ(std::memcmp(dst.get(), whole.get(), sizeof(SharedDataBlock)), 0);
    }
}

TEST_F(GameConnectorTest, AnyBytesInTheBlockAreCopiedWithoutHarm) {
    FakeGame game("fuzz");
    auto c = Connector(game);
    ASSERT_TRUE(c->Connect());
    std::mt19937 rng(1234);
    auto* bytes = reinterpret_cast<unsigned char*>(&game.Block());
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < sizeof(SharedDataBlock); ++i) bytes[i] = static_cast<unsigned char>(rng());
        // A window handle that is no window says the game has ended (on Windows): not this test's case.
        game.Block().mGeneric.mGameWindow = 0;
        if (round % 2) {  // also NaNs where numbers are read
            game.Block().mVehicleTelemetry[game.Block().mPlayerVehicleIndex % 104].mElapsedTime = NAN;
            game.Block().mVehicleTelemetry[game.Block().mPlayerVehicleIndex % 104].mPhysicalSteeringWheelRange = NAN;
        }
        c->CopyTelemetry(*dst);
        EXPECT_GE(dst->mScoring.mNumVehicles, 0);
        EXPECT_LE(dst->mScoring.mNumVehicles, 104);
        EXPECT_LE(dst->mActiveVehicles, 104);
        EXPECT_LE(dst->mResultsStreamSize, 65535u);
        EXPECT_EQ(dst->mResultsStream[dst->mResultsStreamSize], '\0');
    }
    EXPECT_FALSE(transitions.empty());  // the random fields were read and logged
    EXPECT_TRUE(c->IsConnected());
}

struct StaleCase {
    const char* what;
    bool telemetryFlag;
    bool playerHasCar;
    bool advanceTime;
    double steeringStep;
    bool staleAfter;
};

TEST_F(GameConnectorTest, StalenessFollowsThePlayersTimeAndSteering) {
    const StaleCase cases[] = {
        {"game time advancing", true, true, true, 0.0, false},
        {"telemetry flag held at 0", false, true, true, 0.0, true},
        {"paused, wheel moving", true, true, false, 0.001, false},
        {"paused, wheel jitter below threshold", true, true, false, 0.00005, true},
        {"no player car", true, false, false, 0.0, false},
    };
    for (const StaleCase& s : cases) {
        FakeGame game("stale");
        SharedDataBlock& b = game.Block();
        Drive(b);
        b.mPlayerHasVehicle = s.playerHasCar ? 1 : 0;
        auto c = Connector(game);
        ASSERT_TRUE(c->Connect());
        c->CopyTelemetry(*dst);
        b.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = s.telemetryFlag ? 1 : 0;
        for (int i = 1; i <= 60; ++i) {  // 150 ms at the physics rate
            g_now += 2500000;
            if (s.advanceTime) b.mVehicleTelemetry[2].mElapsedTime += 0.0025;
            b.mVehicleTelemetry[2].mSteeringRaw = (i % 2) * s.steeringStep;  // back and forth
            c->CopyTelemetry(*dst);
        }
        EXPECT_EQ(c->IsStale(100), s.staleAfter) << s.what;
        EXPECT_FALSE(c->IsStale(1000)) << s.what;
    }
}

TEST_F(GameConnectorTest, GameGoneDisconnectsAndReconnectsWhenBack) {
    auto game = std::make_unique<FakeGame>("gone");
    const GameObjectNames names = game->names;
    Drive(game->Block());
    GameConnector c(names);
    c.SetClock(&FakeNow);
    c.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(c.Connect());
    EXPECT_TRUE(c.CopyTelemetry(*dst));
    EXPECT_TRUE(c.IsConnected());

    // The game removes its object (and a new one with the same name is not the one we mapped).
    NamedMapping::Unlink(names.data);
    NamedMapping successor;
    bool created = false;
    ASSERT_EQ(successor.CreateOrOpen(names.data, 64, &created), NamedMapping::Result::Ok);
    // The system is asked at most once per interval (not on every physics tick), so the end is
    // noticed within that interval.
    g_now += GameConnector::kPresenceCheckIntervalNs / 2;
    EXPECT_TRUE(c.IsConnected());
    g_now += GameConnector::kPresenceCheckIntervalNs / 2;
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.CopyTelemetry(*dst));
    EXPECT_TRUE(c.IsStale(100));
    // The published state keeps its last values across the disconnection.
    EXPECT_TRUE(c.InRealtime());
    successor.Close();
    NamedMapping::Unlink(names.data);
    EXPECT_FALSE(c.Connect());

    game.reset();
    FakeGame back("gone");
    GameConnector again(back.names);
    EXPECT_TRUE(again.Connect());
}

TEST_F(GameConnectorTest, LockHeldByTheGameSkipsTheCopyAndLeavesDstAlone) {
    FakeGame game("held");
    SharedDataBlock& b = game.Block();
    Drive(b);
    auto c = Connector(game);
    ASSERT_TRUE(c->Connect());
    ASSERT_TRUE(c->CopyTelemetry(*dst));

    SharedMemoryLock gameLock;
    ASSERT_TRUE(gameLock.Open(game.names.lockData, game.names.lockEvent));
    ASSERT_TRUE(AcquireGameLock(*gameLock.data, gameLock.event));
    b.mScoring.mInRealtime = 0;
    b.mGeneric.mGameFfbTorque = 0.75f;
    transitions.clear();
    // The force loop's copy never waits for the game: it never even joins the lock's waiters (a
    // waiter sleeps on the lock's event until a release or its time-out).
    std::atomic<bool> copying{true};
    std::atomic<int32_t> mostWaiters{0};
    std::thread watch([&] {
        while (copying.load()) {
            const int32_t w = std::atomic_ref<int32_t>(gameLock.data->mWaiters).load();
            if (w > mostWaiters.load()) mostWaiters.store(w);
        }
    });
    EXPECT_FALSE(c->CopyTelemetry(*dst));
    EXPECT_EQ(c->SkippedCopies(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(c->CopyTelemetry(*dst));
    copying.store(false);
    watch.join();
    EXPECT_EQ(mostWaiters.load(), 0);
    EXPECT_FLOAT_EQ(dst->mGeneric.mGameFfbTorque, 0.0f);
    EXPECT_TRUE(c->InRealtime());  // no state update either
    EXPECT_TRUE(transitions.empty());

    // Still busy 2 s later (a holder that was killed): said once, the lock left as it is.
    const std::string busy = "[GameConnector] The game's lock has been busy for ";
    g_now += 1999 * kMs;
    EXPECT_FALSE(c->CopyTelemetry(*dst));
    EXPECT_EQ(LogText().find(busy), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        g_now += 1000 * kMs;
        EXPECT_FALSE(c->CopyTelemetry(*dst));
    }
    EXPECT_EQ(CountOf(LogText(), busy), 1u) << LogText();
    EXPECT_EQ(gameLock.data->mBusy, 1);

    ReleaseGameLock(*gameLock.data, gameLock.event);
    EXPECT_FALSE(c->CopyTelemetry(*dst));  // the game's data now says: not in realtime
    EXPECT_FLOAT_EQ(dst->mGeneric.mGameFfbTorque, 0.75f);
    EXPECT_EQ(gameLock.data->mBusy, 0);
    EXPECT_NE(LogText().find("[GameConnector] The game's lock is free again after 5.0 s."), std::string::npos);
}

TEST_F(GameConnectorTest, LegacyPluginDetected) {
    FakeGame game("legacy");
    GameConnector c(game.names);
    EXPECT_FALSE(c.CheckLegacyPlugin());
    NamedMapping legacy;
    bool created = false;
    ASSERT_EQ(legacy.CreateOrOpen(game.names.legacyPlugin, 16, &created), NamedMapping::Result::Ok);
    EXPECT_TRUE(c.CheckLegacyPlugin());
    legacy.Close();
    NamedMapping::Unlink(game.names.legacyPlugin);
    EXPECT_NE(LogText().find("[Warning] Legacy rFactor 2 Shared Memory Plugin detected. This may conflict with LMU "
                             "1.2 data."),
              std::string::npos);
}

}  // namespace
