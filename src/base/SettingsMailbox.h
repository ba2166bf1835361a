#pragma once
// Hands a record from one writer thread to one reader thread without a lock: a triple buffer. The
// writer fills its own slot and swaps it in as the newest; the reader swaps the newest out when it
// wants it and reads its slot as long as it likes. Neither side ever waits or allocates.
#include <atomic>
#include <cstdint>
#include <type_traits>

template <class T>
class SettingsMailbox {
    static_assert(std::is_trivially_copyable_v<T>, "copied between threads whole");

public:
    // Writer side.
    void Publish(const T& value) {
        m_slots[m_writeSlot] = value;
        const uint32_t previous = m_middle.exchange(m_writeSlot | kFresh, std::memory_order_acq_rel);
        m_writeSlot = previous & kIndexMask;
    }

    // Reader side: the newest record when one was published since the last call, else null. The
    // record stays valid and unchanged until the next call.
    const T* TakeNewest() {
        if (!(m_middle.load(std::memory_order_acquire) & kFresh)) return nullptr;
        const uint32_t previous = m_middle.exchange(m_readSlot, std::memory_order_acq_rel);
        m_readSlot = previous & kIndexMask;
        return &m_slots[m_readSlot];
    }

private:
    static constexpr uint32_t kFresh = 4;
    static constexpr uint32_t kIndexMask = 3;

    T m_slots[3]{};
    std::atomic<uint32_t> m_middle{1};  // the slot between the two sides, and whether it is new
    uint32_t m_writeSlot = 0;           // the writer's own
    uint32_t m_readSlot = 2;            // the reader's own
};
