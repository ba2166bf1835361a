/*
 * Turns an array of frames into one LZ4 block whose header carries both sizes, so a reader can
 * allocate its buffer and find the next block without decompressing.
 */
#include "logging/TelemetryBlock.h"

#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

void PutU32(char* dst, uint32_t v) {
    // Byte by byte: the file is little-endian whatever the host.
    dst[0] = static_cast<char>(v & 0xFF);
    dst[1] = static_cast<char>((v >> 8) & 0xFF);
    dst[2] = static_cast<char>((v >> 16) & 0xFF);
    dst[3] = static_cast<char>((v >> 24) & 0xFF);
}

}  // namespace

bool EncodeTelemetryBlock(const TelemetryFrame* frames, size_t count, std::vector<char>& out) {
    out.clear();
    if (count == 0) return false;
    const size_t n = count * sizeof(TelemetryFrame);
    // Checked while still a size_t, because the LZ4 calls below take int lengths.
    if (n > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return false;
    const int bound = LZ4_compressBound(static_cast<int>(n));
    out.resize(kTelemetryBlockHeaderSize + static_cast<size_t>(bound));
    // The data goes in behind the space kept for the header, which can be filled only once the
    // compressed size is known.
    const int c = LZ4_compress_default(reinterpret_cast<const char*>(frames), out.data() + kTelemetryBlockHeaderSize,
                                       static_cast<int>(n), bound);
    if (c <= 0) {
        out.clear();
        return false;
    }
    PutU32(out.data(), static_cast<uint32_t>(c));
    PutU32(out.data() + 4, static_cast<uint32_t>(n));
    // Shrinking keeps the capacity for the next block.
    out.resize(kTelemetryBlockHeaderSize + static_cast<size_t>(c));
    return true;
}
