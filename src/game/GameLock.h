#pragma once
// The game's lock over "LMU_Data", shared with the game and every other reader: a busy word and a
// waiter count in "LMU_SharedMemoryLockData", and the auto-reset event "LMU_SharedMemoryLockEvent"
// that a releaser signals when someone waits.
#include "game/NamedEvent.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"

#include <cstdint>
#include <string>

// Owns the lock's mapping and event. A moved-from lock owns nothing.
struct SharedMemoryLock {
    NamedMapping dataMapping;
    NamedEvent event;
    LockData* data = nullptr;
    bool valid = false;

    // Creates or opens both objects; the lock words are zeroed only when this call created them.
    bool Open(const std::string& dataName, const std::string& eventName);

    // A reader's open: both objects must exist already (they belong to the game's side) and be
    // this user's or root's. `owner` tells whose a ForeignOwner object is.
    enum class Found { Ok, Missing, ForeignOwner, Failed };
    Found OpenExisting(const std::string& dataName, const std::string& eventName, uint32_t* owner = nullptr);
    void Release();

    SharedMemoryLock() = default;
    SharedMemoryLock(SharedMemoryLock&& other) noexcept;
    SharedMemoryLock& operator=(SharedMemoryLock&& other) noexcept;
    ~SharedMemoryLock() { Release(); }
};

inline constexpr int kLockSpinAttempts = 4000;
inline constexpr uint32_t kLockWaitMs = 50;

// Spins up to 4000 attempts, then registers as a waiter and waits on the event; gives up when no
// signal came in time. The whole wait is bounded by waitMs, also when signals keep arriving for
// other waiters. Returns true when the lock is held.
bool AcquireGameLock(LockData& data, NamedEvent& event, uint32_t waitMs = kLockWaitMs);
// For a reader that must never wait for the game (the force loop, whose copy a frozen game would
// otherwise stall): tries for at most `budgetNs` of spinning, never sleeps and never registers as a
// waiter. A budget of 0 makes one attempt. Returns true when the lock is held.
bool TryGameLock(LockData& data, int64_t budgetNs);
// Frees the lock and wakes one waiter if there is any.
void ReleaseGameLock(LockData& data, NamedEvent& event);
