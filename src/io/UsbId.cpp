/*
 * Formats USB ids as text and unpacks them from DirectInput product GUIDs.
 */
#include "io/UsbId.h"

#include <cstdio>
#include <cstring>

std::string UsbIdText(UsbId id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04x:%04x", id.vendor, id.product);
    return buf;
}

UsbId UsbIdFromProductGuid(const Guid& product) {
    static constexpr uint8_t kPidVid[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    if (product.Data2 != 0 || product.Data3 != 0 || std::memcmp(product.Data4, kPidVid, sizeof kPidVid) != 0) return {};
    // Data1 0x0002346E gives vendor 346e and product 0002.
    return UsbId{static_cast<uint16_t>(product.Data1 & 0xFFFF), static_cast<uint16_t>(product.Data1 >> 16)};
}
