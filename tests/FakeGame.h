#pragma once
// Plays the game's side of the shared memory in-process for tests: creates the lock objects and the
// data object (in that order, as the game does) under names of its own, so parallel tests never
// meet.
#include "game/GameConnector.h"
#include "game/GameLock.h"
#include "game/NamedEvent.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"

#include <unistd.h>
#include <atomic>
#include <string>
#include <utility>

inline std::string UniqueSuffix(const char* tag) {
    static std::atomic<int> counter{0};
    return std::string("_test_") + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

struct FakeGame {
    explicit FakeGame(const char* tag, size_t dataSize = kSharedDataBlockSize)
        : FakeGame(GameObjectNames::WithSuffix(UniqueSuffix(tag)), dataSize) {}
    explicit FakeGame(GameObjectNames n, size_t dataSize = kSharedDataBlockSize) : names(std::move(n)) {
        lock.Open(names.lockData, names.lockEvent);
        bool created = false;
        data.CreateOrOpen(names.data, dataSize, &created);
    }
    ~FakeGame() {
        if (ownsNames) Gone();
    }
    // The game quits: its objects and their names go.
    void Gone() {
        data.Close();
        NamedMapping::Unlink(names.data);
        RemoveLock();
    }
    // A mirror tool that writes the data without any lock objects.
    void RemoveLock() {
        lock.Release();
        NamedMapping::Unlink(names.lockData);
        NamedEvent::Unlink(names.lockEvent);
    }
    SharedDataBlock& Block() { return *static_cast<SharedDataBlock*>(data.Data()); }

    GameObjectNames names;
    SharedMemoryLock lock;
    NamedMapping data;
    bool ownsNames = true;  // cleared when a newer game has taken the names over
};
