/*
 * Compares GUIDs and converts them to and from brace text; both directions use the same 11 number
 * fields, so a written GUID reads back equal.
 */
#include "io/Guid.h"

#include <cstdio>
#include <cstring>

bool Guid::IsZero() const { return *this == Guid{}; }

bool operator==(const Guid& a, const Guid& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

std::string GuidToString(const Guid& g) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "{%08X-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

Guid StringToGuid(const std::string& text) {
    Guid g;
    if (text.empty()) return g;
    unsigned int n[11] = {};
    int read = std::sscanf(text.c_str(), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", &n[0], &n[1], &n[2],
                           &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10]);
    // sscanf counts the numbers it stored: a text that breaks off after its third group gives 3,
    // and so the zero GUID.
    if (read != 11) return Guid{};
    g.Data1 = n[0];
    g.Data2 = static_cast<uint16_t>(n[1]);
    g.Data3 = static_cast<uint16_t>(n[2]);
    // n[3] to n[10] are the Data4 bytes; %02X takes at most two digits, so each fits.
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(n[3 + i]);
    return g;
}
