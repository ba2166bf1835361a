#pragma once
// Shared by the fuzz targets: a failed invariant ends the run the way a sanitizer report does,
// with the input saved by libFuzzer as a crash file.
#include "settings/SettingTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Whether a setting lies within the range that `range` gives it.
inline bool SettingWithinRange(const FfbSettings& s, const SettingDef& def, const SettingRange& range) {
    const double v = GetSetting(s, def);
    if (!std::isfinite(v)) return false;
    // A float setting holds its bound as a float (1.01 becomes 1.00999999).
    const bool isFloat = def.type == SettingType::Float;
    const double lo = isFloat ? static_cast<double>(static_cast<float>(range.lo)) : range.lo;
    const double hi = isFloat ? static_cast<double>(static_cast<float>(range.hi)) : range.hi;
    switch (range.kind) {
        case RangeKind::None: return true;
        case RangeKind::Between: return v >= lo && v <= hi;
        case RangeKind::OddWindow: return v >= lo && v <= hi && std::fmod(v, 2.0) != 0.0;
        case RangeKind::AtLeastAlphaThresholdPlus: {
            const SettingDef* alpha = FindSetting("slope_alpha_threshold");
            if (!alpha) return true;
            // The raise to alpha + margin comes after the upper limit, so it may end above it.
            const double floor = GetSetting(s, *alpha) + range.lo;
            return v >= floor - 1e-6 && v <= std::max(hi, floor) + 1e-6;
        }
    }
    return true;
}

// The first setting outside its range, or an empty text.
template <class RangeOf>
std::string FirstSettingOutOfRange(const FfbSettings& s, RangeOf rangeOf) {
    for (const SettingDef& def : kSettingDefs)
        if (!SettingWithinRange(s, def, rangeOf(def)))
            return std::string(def.key) + "=" + std::to_string(GetSetting(s, def));
    return {};
}

// Fills dst with the input repeated (zeros for an empty input), so that every byte of a large
// record depends on a short input.
inline void Tile(uint8_t* dst, size_t dstSize, const uint8_t* data, size_t size) {
    if (size == 0 || dstSize == 0) {
        std::memset(dst, 0, dstSize);
        return;
    }
    size_t filled = std::min(size, dstSize);
    std::memcpy(dst, data, filled);
    while (filled < dstSize) {  // doubling copies
        const size_t n = std::min(filled, dstSize - filled);
        std::memcpy(dst + filled, dst, n);
        filled += n;
    }
}
