#pragma once
// One block of the telemetry log: u32 compressed size C, u32 uncompressed size U (little-endian),
// then C bytes of a raw LZ4 block that decompresses to U / 535 frames.
#include "logging/TelemetryFrame.h"

#include <cstddef>
#include <vector>

inline constexpr size_t kTelemetryBlockHeaderSize = 8;

// Fills `out` with the whole block (header + compressed data), reusing its capacity. Returns false
// (and leaves `out` empty) when there is nothing to encode or compression fails.
bool EncodeTelemetryBlock(const TelemetryFrame* frames, size_t count, std::vector<char>& out);
