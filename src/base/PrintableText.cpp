#include "base/PrintableText.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence at the start of `s`, or 0 (overlong forms, surrogates and
// code points above U+10FFFF are not valid).
size_t Utf8SequenceLength(std::string_view s, uint32_t& codePoint) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const uint8_t lead = b(0);
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!cont(1)) return 0;
        codePoint = (lead & 0x1Fu) << 6 | (b(1) & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        codePoint = (lead & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
        if (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        codePoint = (lead & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
        if (codePoint < 0x10000 || codePoint > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// Appends `piece` whole or not at all; false when it does not fit (one byte stays for the NUL).
bool Put(char* out, size_t outSize, size_t& used, const char* piece, size_t n) {
    if (used + n + 1 > outSize) return false;
    std::memcpy(out + used, piece, n);
    used += n;
    return true;
}

// Writes the printable form of the character at in[i]: itself, or its escape. Returns the input
// bytes it took, 0 when its form does not fit whole.
size_t PutCharacter(std::string_view in, size_t i, char* out, size_t outSize, size_t& used) {
    const uint8_t c = static_cast<uint8_t>(in[i]);
    if (c >= 0x20 && c < 0x7F) return Put(out, outSize, used, &in[i], 1) ? 1 : 0;
    uint32_t codePoint = 0;
    const size_t n = c >= 0x80 ? Utf8SequenceLength(in.substr(i), codePoint) : 0;
    if (n > 0 && codePoint >= 0xA0) return Put(out, outSize, used, &in[i], n) ? n : 0;
    if (n > 0) {  // a C1 control, encoded
        const char escape[] = {'\\', 'u', '0', '0', kHex[codePoint >> 4], kHex[codePoint & 0xF]};
        return Put(out, outSize, used, escape, sizeof escape) ? n : 0;
    }
    // A C0 control, DEL or a byte outside valid UTF-8.
    const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
    return Put(out, outSize, used, escape, sizeof escape) ? 1 : 0;
}

}  // namespace

size_t PrintableInto(std::string_view in, char* out, size_t outSize) {
    if (outSize == 0) return 0;
    size_t used = 0;
    for (size_t i = 0; i < in.size();) {
        const size_t taken = PutCharacter(in, i, out, outSize, used);
        if (taken == 0) break;
        i += taken;
    }
    out[used] = '\0';
    return used;
}

std::string PrintableText(std::string_view in) {
    std::string out(PrintableCapacity(in.size()) + 1, '\0');
    out.resize(PrintableInto(in, out.data(), out.size()));
    return out;
}
