/*
 * Implements both ends of a lock-free exchange over one block of memory: a single writer fills two
 * slots in turn, and readers detect a copy that overlapped a write. BridgePublish marks the spare
 * slot odd, fills it, marks it even and then names it as published. A reader checks the header
 * first, takes slot and sequence, copies, and compares the sequence again. Correctness rests on
 * the order of these stores and loads.
 */
#include "game/BridgeFormat.h"

#include <atomic>
#include <cstring>

namespace {

BridgeHeader& Header(void* file) { return *static_cast<BridgeHeader*>(file); }
const BridgeHeader& Header(const void* file) { return *static_cast<const BridgeHeader*>(file); }

// The header's words are shared between processes; every access is atomic.
template <typename T>
T Load(const T& field) {
    // atomic_ref needs a non-const object, hence the cast; the load itself does not write.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}
template <typename T>
void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

// Masking with 1 keeps a corrupt slot number inside the two offsets.
SharedDataBlock* Slot(void* file, uint32_t slot) {
    return reinterpret_cast<SharedDataBlock*>(static_cast<char*>(file) + kBridgeSlotOffset[slot & 1]);
}

}  // namespace

void BridgeInitHeader(void* file, uint32_t bridgePid) {
    // Needs at least one writable page at `file`; the slots themselves are not touched.
    std::memset(file, 0, kBridgePage);
    BridgeHeader& h = Header(file);
    h.version = kBridgeVersion;
    h.headerSize = kBridgePage;
    h.slotSize = kSharedDataBlockSize;
    h.slotOffset[0] = kBridgeSlotOffset[0];
    h.slotOffset[1] = kBridgeSlotOffset[1];
    h.bridgePid = bridgePid;
    // The magic last: a reader that sees it sees a whole header.
    Store(h.magic, kBridgeMagic);
}

void BridgeBeat(void* file, int64_t unixNs) {
    BridgeHeader& h = Header(file);
    // The time goes first, so a reader that sees the new count also sees a time at least as new.
    // The count is a separate load and store, which relies on there being one writer.
    Store(h.heartbeatUnixNs, unixNs);
    Store(h.heartbeat, Load(h.heartbeat) + 1);
}

void BridgePublish(void* file, const SharedDataBlock& block) {
    BridgeHeader& h = Header(file);
    const uint32_t slot = Load(h.publishedSlot) ^ 1u;
    const uint64_t seq = Load(h.sequence[slot]);
    // From 4 the sequence goes to 5 and then 6. A slot left at 5 by an interrupted write stays at
    // 5 here and also ends at 6.
    Store(h.sequence[slot], seq | 1u);  // odd: being written
    // Keeps the odd mark ahead of the data written by memcpy.
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(Slot(file, slot), &block, sizeof(SharedDataBlock));
    Store(h.sequence[slot], (seq | 1u) + 1);  // even again, and different from before
    Store(h.publishedSlot, slot);
    Store(h.publications, Load(h.publications) + 1);
}

// The first size test makes the header readable. Geometry comes before the full size, so a file
// with other slot sizes is reported as such and not as too short.
BridgeCheck BridgeCheckHeader(const void* file, size_t fileSize) {
    if (fileSize < kBridgePage) return BridgeCheck::TooSmall;
    const BridgeHeader& h = Header(file);
    if (Load(h.magic) != kBridgeMagic) return BridgeCheck::BadMagic;
    if (h.version != kBridgeVersion) return BridgeCheck::BadVersion;
    if (h.headerSize != kBridgePage || h.slotSize != kSharedDataBlockSize || h.slotOffset[0] != kBridgeSlotOffset[0] ||
        h.slotOffset[1] != kBridgeSlotOffset[1])
        return BridgeCheck::BadGeometry;
    if (fileSize < kBridgeFileSize) return BridgeCheck::TooSmall;
    return BridgeCheck::Ok;
}

const char* BridgeCheckText(BridgeCheck check) {
    switch (check) {
        case BridgeCheck::Ok: return "ok";
        case BridgeCheck::TooSmall: return "the file is shorter than the bridge format";
        case BridgeCheck::BadMagic: return "not a bridge file (or not yet written)";
        case BridgeCheck::BadVersion: return "written by another version of the bridge";
        case BridgeCheck::BadGeometry: return "its slots do not match this program's game layout";
    }
    return "unknown";
}

uint64_t BridgeHeartbeat(const void* file) { return Load(Header(file).heartbeat); }
int64_t BridgeHeartbeatUnixNs(const void* file) { return Load(Header(file).heartbeatUnixNs); }

bool BridgePublishedSlot(const BridgeHeader& h, uint32_t& slot, uint64_t& sequence) {
    slot = 0;
    sequence = 0;
    if (Load(h.publications) == 0) return false;
    slot = Load(h.publishedSlot) & 1u;
    sequence = Load(h.sequence[slot]);
    return (sequence & 1u) == 0;
}

bool BridgeReadBegin(const void* file, BridgeRead& read) {
    const bool whole = BridgePublishedSlot(Header(file), read.slot, read.sequence);
    // Set even when the result is false, where slot may be the fallback 0.
    read.data = Slot(const_cast<void*>(file), read.slot);
    return whole;
}

bool BridgeReadValid(const void* file, const BridgeRead& read) {
    // Keeps the reads of the caller's copy ahead of the second look at the sequence.
    std::atomic_thread_fence(std::memory_order_acquire);
    return Load(Header(file).sequence[read.slot]) == read.sequence;
}
