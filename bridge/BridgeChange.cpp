/*
 * Compares two blocks as raw bytes in three ranges, each ending where an array's used part ends;
 * the first difference settles the result.
 */
#include "BridgeChange.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Covers [from, to), padding included; `from` must not exceed `to`, or the unsigned length wraps.
bool SameRange(const SharedDataBlock& a, const SharedDataBlock& b, size_t from, size_t to) {
    const auto* pa = reinterpret_cast<const char*>(&a);
    const auto* pb = reinterpret_cast<const char*>(&b);
    return std::memcmp(pa + from, pb + from, to - from) == 0;
}

}  // namespace

bool SameValidContent(const SharedDataBlock& next, const SharedDataBlock& published) {
    // Clamped while still signed: -1 becomes 0, not a huge size_t.
    const size_t vehicles = static_cast<size_t>(std::clamp<int32_t>(next.mScoring.mNumVehicles, 0, kMaxVehicles));
    // Capping before adding the NUL's byte avoids overflow: size 0 compares one byte, an oversized
    // one kResultsStreamSize bytes.
    const size_t text = std::min<uint64_t>(next.mResultsStreamSize, kResultsStreamSize - 1) + 1;
    const size_t active = std::min<size_t>(next.mActiveVehicles, kMaxVehicles);
    // The first range starts with the generic record, which changes with every game frame.
    return SameRange(next, published, 0,
                     offsetof(SharedDataBlock, mVehicleScoring) + vehicles * sizeof(VehicleScoring)) &&
           SameRange(next, published, offsetof(SharedDataBlock, mActiveVehicles),
                     offsetof(SharedDataBlock, mVehicleTelemetry) + active * sizeof(VehicleTelemetry)) &&
           SameRange(next, published, offsetof(SharedDataBlock, mResultsStream),
                     offsetof(SharedDataBlock, mResultsStream) + text);
}
