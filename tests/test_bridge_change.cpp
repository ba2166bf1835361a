// The bridge publishes a copy only when SameValidContent says it changed: a change it misses would
// leave the native program with old data, so it must see every byte a reader may use and every
// byte GameConnector's copy can write.
#include "BridgeChange.h"

#include "FakeGame.h"
#include "game/GameConnector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

std::unique_ptr<SharedDataBlock> Block(int vehicles, int active, uint64_t text) {
    auto b = std::make_unique<SharedDataBlock>();
    std::memset(b.get(), 0, sizeof(SharedDataBlock));
    b->mScoring.mNumVehicles = vehicles;
    b->mActiveVehicles = static_cast<uint8_t>(active);
    b->mResultsStreamSize = text;
    return b;
}

char* At(SharedDataBlock& b, size_t offset) { return reinterpret_cast<char*>(&b) + offset; }

struct ByteCase {
    const char* what;
    size_t offset;
    bool seen;
};

TEST(BridgeChange, SeesEveryUsableByteAndOnlyThose) {
    constexpr int kVehicles = 20, kActive = 18;
    constexpr uint64_t kText = 100;
    const size_t scoring = offsetof(SharedDataBlock, mVehicleScoring);
    const size_t telemetry = offsetof(SharedDataBlock, mVehicleTelemetry);
    const size_t results = offsetof(SharedDataBlock, mResultsStream);
    const ByteCase cases[] = {
        {"generic record", offsetof(SharedDataBlock, mGeneric.mGameFfbTorque), true},
        {"last byte of the paths", offsetof(SharedDataBlock, mPaths) + kPathsSize - 1, true},
        {"scoring count", offsetof(SharedDataBlock, mScoring.mNumVehicles), true},
        {"results size", offsetof(SharedDataBlock, mResultsStreamSize), true},
        {"last byte of the last scored car", scoring + kVehicles * sizeof(VehicleScoring) - 1, true},
        {"first byte past the scored cars", scoring + kVehicles * sizeof(VehicleScoring), false},
        {"the results text's NUL", results + kText, true},
        {"past the results text", results + kText + 1, false},
        {"active count", offsetof(SharedDataBlock, mActiveVehicles), true},
        {"player flag", offsetof(SharedDataBlock, mPlayerHasVehicle), true},
        {"last byte of the last active car", telemetry + kActive * sizeof(VehicleTelemetry) - 1, true},
        {"first byte past the active cars", telemetry + kActive * sizeof(VehicleTelemetry), false},
        {"the block's last byte", kSharedDataBlockSize - 1, false},
    };
    for (const ByteCase& c : cases) {
        auto published = Block(kVehicles, kActive, kText);
        auto next = Block(kVehicles, kActive, kText);
        ASSERT_TRUE(SameValidContent(*next, *published));
        *At(*next, c.offset) ^= 0x5A;
        EXPECT_EQ(!SameValidContent(*next, *published), c.seen) << c.what;
    }
}

TEST(BridgeChange, CountsFromTheGameAreClampedToTheArrays) {
    // Counts far past the arrays: the whole arrays are compared, and nothing beyond them is read
    // (a reader past the block would fault under the sanitizer or compare garbage).
    auto published = Block(100000, 255, ~0ull);
    auto next = Block(100000, 255, ~0ull);
    EXPECT_TRUE(SameValidContent(*next, *published));
    next->mVehicleTelemetry[kMaxVehicles - 1].mElapsedTime = 1.0;
    EXPECT_FALSE(SameValidContent(*next, *published));
    next->mVehicleTelemetry[kMaxVehicles - 1].mElapsedTime = 0.0;
    next->mResultsStream[kResultsStreamSize - 1] = 'x';
    EXPECT_FALSE(SameValidContent(*next, *published));
}

// Against the real copy: a game that changes its counts up and down and flags regions at random.
// Whenever a copy changed any byte of the destination, the comparison with the block as it was
// before must see it, or the bridge would not publish that copy.
TEST(BridgeChange, NoChangeMadeByTheConnectorsCopyIsMissed) {
    FakeGame game("bridge_change");
    ASSERT_TRUE(game.data.IsOpen());
    SharedDataBlock& g = game.Block();
    std::memset(&g, 0, sizeof(SharedDataBlock));
    GameConnector connector(game.names);
    connector.SetTransitionSink([](const char*) {});
    ASSERT_TRUE(connector.Connect());

    auto dst = std::make_unique<SharedDataBlock>();
    auto before = std::make_unique<SharedDataBlock>();
    std::memset(dst.get(), 0, sizeof(SharedDataBlock));
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int changedCopies = 0;
    for (int step = 0; step < 400; ++step) {
        for (uint32_t& e : g.mGeneric.mEventState) e = pick(3) == 0 ? 1 : 0;
        g.mGeneric.mGameFfbTorque = static_cast<float>(pick(4));  // often the same as before
        g.mScoring.mNumVehicles = pick(8) == 0 ? 200 : pick(30);
        g.mActiveVehicles = static_cast<uint8_t>(pick(8) == 0 ? 250 : pick(30));
        g.mResultsStreamSize = pick(8) == 0 ? 1u << 20 : static_cast<uint64_t>(pick(300));
        // A few bytes anywhere in the game's block, inside or past the counts.
        for (int k = 0; k < 4; ++k)
            *At(g, static_cast<size_t>(rng()) % kSharedDataBlockSize) = static_cast<char>(pick(3));

        std::memcpy(before.get(), dst.get(), sizeof(SharedDataBlock));
        connector.CopyTelemetry(*dst);
        if (std::memcmp(before.get(), dst.get(), sizeof(SharedDataBlock)) != 0) {
            ++changedCopies;
            ASSERT_FALSE(SameValidContent(*dst, *before)) << "step " << step;
        } else {
            ASSERT_TRUE(SameValidContent(*dst, *before)) << "step " << step;
        }
    }
    EXPECT_GT(changedCopies, 100);  // the game did change things
}

}  // namespace
