/*
 * Takes and frees a lock shared between processes, kept as a busy word and a waiter count in
 * shared memory plus a named event. One of the two open calls must succeed before the lock's data
 * and event go to the acquire and release functions. A taker turns the busy word from 0 to 1; a
 * releaser stores 0 and signals only when the waiter count is above 0.
 */
#include "game/GameLock.h"

#include "game/CpuPause.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace {

std::atomic_ref<int32_t> Busy(LockData& d) { return std::atomic_ref<int32_t>(d.mBusy); }
std::atomic_ref<int32_t> Waiters(LockData& d) { return std::atomic_ref<int32_t>(d.mWaiters); }

bool TryTake(LockData& d) {
    int32_t expected = 0;
    return Busy(d).compare_exchange_strong(expected, 1);
}

}  // namespace

bool SharedMemoryLock::Open(const std::string& dataName, const std::string& eventName) {
    Release();
    bool created = false;
    if (dataMapping.CreateOrOpen(dataName, sizeof(LockData), &created) != NamedMapping::Result::Ok) {
        Release();
        return false;
    }
    data = static_cast<LockData*>(dataMapping.Data());
    // Words that existed before may describe a lock held right now; zeroing them would let a
    // second taker in.
    if (created) {
        Waiters(*data).store(0);
        Busy(*data).store(0);
    }
    if (!event.CreateOrOpen(eventName)) {
        Release();
        return false;
    }
    valid = true;
    return true;
}

SharedMemoryLock::Found SharedMemoryLock::OpenExisting(const std::string& dataName, const std::string& eventName,
                                                       uint32_t* owner) {
    Release();
    // The owner arrives as an argument, so it is read from the mapping or event before Release
    // closes them.
    auto fail = [&](Found why, uint32_t who) {
        if (owner) *owner = who;
        Release();
        return why;
    };
    switch (dataMapping.OpenReadWrite(dataName, sizeof(LockData))) {
        case NamedMapping::Result::Ok: break;
        case NamedMapping::Result::NotFound: return fail(Found::Missing, 0);
        case NamedMapping::Result::ForeignOwner: return fail(Found::ForeignOwner, dataMapping.Owner());
        default: return fail(Found::Failed, 0);
    }
    switch (event.OpenExisting(eventName)) {
        case NamedEvent::OpenResult::Ok: break;
        case NamedEvent::OpenResult::NotFound: return fail(Found::Missing, 0);
        case NamedEvent::OpenResult::ForeignOwner: return fail(Found::ForeignOwner, event.Owner());
        case NamedEvent::OpenResult::Failed: return fail(Found::Failed, 0);
    }
    data = static_cast<LockData*>(dataMapping.Data());
    valid = true;
    return Found::Ok;
}

void SharedMemoryLock::Release() {
    event.Close();
    dataMapping.Close();
    data = nullptr;
    valid = false;
}

SharedMemoryLock::SharedMemoryLock(SharedMemoryLock&& other) noexcept { *this = std::move(other); }

SharedMemoryLock& SharedMemoryLock::operator=(SharedMemoryLock&& other) noexcept {
    if (this != &other) {
        Release();
        dataMapping = std::move(other.dataMapping);
        event = std::move(other.event);
        data = std::exchange(other.data, nullptr);
        valid = std::exchange(other.valid, false);
    }
    return *this;
}

bool AcquireGameLock(LockData& d, NamedEvent& event, uint32_t waitMs) {
    // Most writer sections are short: spinning costs no kernel call.
    for (int i = 0; i < kLockSpinAttempts; ++i) {
        if (TryTake(d)) return true;
        CpuPause();
    }
    // Registering comes before the second try: a holder that frees the word after that try sees
    // the count and signals, and one that freed it earlier leaves a 0 to take. In the other order,
    // a release between the two steps would go unsignalled.
    Waiters(d).fetch_add(1);
    if (TryTake(d)) {
        Waiters(d).fetch_sub(1);
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Rounding up turns 0.3 ms left into a 1 ms wait, where truncation would give 0 and end
        // the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || event.Wait(static_cast<uint32_t>(left)) != NamedEvent::WaitResult::Signaled) {
            Waiters(d).fetch_sub(1);
            return false;
        }
        // A signal does not hand over the lock: another taker may get the word first, and the loop
        // then waits out the remaining time.
        if (TryTake(d)) {
            Waiters(d).fetch_sub(1);
            return true;
        }
    }
}

bool TryGameLock(LockData& d, int64_t budgetNs) {
    if (TryTake(d)) return true;
    if (budgetNs <= 0) return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::nanoseconds(budgetNs);
    for (;;) {
        // The clock is read once per 64 attempts: a pause costs from a few to over a hundred cycles.
        for (int i = 0; i < 64; ++i) {
            CpuPause();
            if (TryTake(d)) return true;
        }
        if (Clock::now() >= deadline) return false;
    }
}

void ReleaseGameLock(LockData& d, NamedEvent& event) {
    // The word is freed before the count is read, matching the order in AcquireGameLock. Nothing
    // here checks who holds the lock, so only its holder may call this.
    Busy(d).store(0);
    if (Waiters(d).load() > 0) event.Signal();
}
