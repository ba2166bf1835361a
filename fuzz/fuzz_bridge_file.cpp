// Any bytes as the Proton bridge's file: header checks, the read of the published slot and the
// copy out of it. Nothing may be read outside the file, whatever its header says.
#include "FuzzSupport.h"
#include "game/BridgeFormat.h"
#include "game/GameConnector.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is the header page, repeated over the slots behind it, so the counts and flags
    // the copy reads vary with the input too. The file is exactly as large
    // as the reader maps, on the heap, so ASan sees any read past it.
    static std::vector<uint8_t> file(kBridgeFileSize);
    Tile(file.data(), file.size(), data, size);

    // A file shorter than the bridge's (an input-chosen size) is refused before any read of a slot.
    const size_t claimed = size > 0 && (data[size - 1] & 1) ? size : file.size();
    const BridgeCheck check = BridgeCheckHeader(file.data(), claimed);
    (void)BridgeCheckText(check);
    if (check != BridgeCheck::Ok) return 0;
    FUZZ_CHECK(claimed >= kBridgeFileSize);

    (void)BridgeHeartbeat(file.data());
    (void)BridgeHeartbeatUnixNs(file.data());
    BridgeRead read{};
    if (!BridgeReadBegin(file.data(), read)) return 0;
    const auto* begin = reinterpret_cast<const uint8_t*>(read.data);
    FUZZ_CHECK(begin >= file.data() && begin + sizeof(SharedDataBlock) <= file.data() + file.size());
    static auto dst = std::make_unique<SharedDataBlock>();
    // The program's copy (the player's record, at an index from the file) and the whole one.
    CopyGameRegions(*read.data, *dst, CopyScope::PlayerTelemetry);
    CopyGameRegions(*read.data, *dst, CopyScope::Everything);
    (void)BridgeReadValid(file.data(), read);
    return 0;
}
