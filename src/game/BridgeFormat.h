#pragma once
// The file through which rimtor-bridge.exe (inside the game's Wine prefix) hands the game's data
// to the native Linux program: /dev/shm/RimtorBridge_LMU_Data.
//
// Layout: one 4096-byte header page, then two slots of one SharedDataBlock each, every slot
// starting on a page. The bridge writes the slot that is not published, then publishes it; a
// reader copies the published slot and checks that slot's sequence before and after (odd while
// the bridge writes it), so no lock is shared across the Wine boundary. The heartbeat counter
// moves on every bridge poll, also when the game's data does not change.
#include "game/SharedMemoryLayout.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char* kBridgeFileName = "RimtorBridge_LMU_Data";
inline constexpr uint32_t kBridgeMagic = 0x4254'4D52;  // "RMTB" in the file's first bytes
inline constexpr uint32_t kBridgeVersion = 1;
inline constexpr size_t kBridgePage = 4096;
inline constexpr size_t kBridgeSlotStride = (kSharedDataBlockSize + kBridgePage - 1) / kBridgePage * kBridgePage;
inline constexpr size_t kBridgeSlotOffset[2] = {kBridgePage, kBridgePage + kBridgeSlotStride};
inline constexpr size_t kBridgeFileSize = kBridgePage + 2 * kBridgeSlotStride;

struct BridgeHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t headerSize;      // kBridgePage
    uint32_t slotSize;        // kSharedDataBlockSize
    uint64_t slotOffset[2];   // kBridgeSlotOffset
    uint64_t heartbeat;       // +1 on every bridge poll
    int64_t heartbeatUnixNs;  // the bridge's wall clock at the last beat (ns since 1970)
    uint32_t publishedSlot;   // 0 or 1
    uint32_t bridgePid;       // the bridge's Windows process id, for the user's eyes only
    uint64_t sequence[2];     // per slot: odd while being written, +2 per publication
    uint64_t publications;    // slots published so far
};
static_assert(sizeof(BridgeHeader) <= kBridgePage);
static_assert(offsetof(BridgeHeader, heartbeat) % 8 == 0 && offsetof(BridgeHeader, sequence) % 8 == 0);

// --- The bridge's side ---------------------------------------------------------------------------

// Fills a fresh header (both slots empty, slot 0 published, heartbeat 0).
void BridgeInitHeader(void* file, uint32_t bridgePid);
// Moves the heartbeat on.
void BridgeBeat(void* file, int64_t unixNs);
// Copies `block` into the unpublished slot and then publishes that slot.
void BridgePublish(void* file, const SharedDataBlock& block);

// --- The reader's side ---------------------------------------------------------------------------

enum class BridgeCheck { Ok, TooSmall, BadMagic, BadVersion, BadGeometry };
BridgeCheck BridgeCheckHeader(const void* file, size_t fileSize);
const char* BridgeCheckText(BridgeCheck check);

uint64_t BridgeHeartbeat(const void* file);
int64_t BridgeHeartbeatUnixNs(const void* file);

// A read of the published slot: Begin names the slot and its sequence; after copying from `data`,
// Valid tells whether the bridge left that slot alone meanwhile.
struct BridgeRead {
    const SharedDataBlock* data;
    uint32_t slot;
    uint64_t sequence;
};
// False when the published slot is being written (its sequence is odd) or nothing was published.
bool BridgeReadBegin(const void* file, BridgeRead& read);
// The same decision on a copy of the header (a reader that reads the file instead of mapping it).
bool BridgePublishedSlot(const BridgeHeader& header, uint32_t& slot, uint64_t& sequence);
bool BridgeReadValid(const void* file, const BridgeRead& read);
