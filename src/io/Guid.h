#pragma once
// A 16-byte device instance GUID and its brace text form, as stored in config.ini.
#include <cstdint>
#include <string>

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    bool IsZero() const;
    friend bool operator==(const Guid& a, const Guid& b);
    friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex, 38 characters.
std::string GuidToString(const Guid& guid);
// The inverse; an empty or unreadable text (fewer than all 11 numbers) gives the all-zero GUID,
// which matches no device.
Guid StringToGuid(const std::string& text);
