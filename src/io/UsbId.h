#pragma once
// A wheel's USB vendor and product id, as the platform reports them: the evdev node's input_id on
// Linux, the DirectInput product GUID on Windows. Vendor 0 means the platform did not say (the
// virtual wheel, a device without a HID identity); product 0 is a real id (Moza R16/R21).
#include "io/Guid.h"

#include <cstdint>
#include <string>

struct UsbId {
    uint16_t vendor = 0;
    uint16_t product = 0;

    bool Known() const { return vendor != 0; }
    friend bool operator==(const UsbId& a, const UsbId& b) = default;
};

// "346e:0002".
std::string UsbIdText(UsbId id);

// DirectInput names a HID device's product {PPPPVVVV-0000-0000-0000-504944564944}: Data1 holds the
// product id in its high word and the vendor id in its low word, Data4 ends in "PIDVID". Any other
// product GUID (a legacy joystick, a virtual device) gives an unknown id.
UsbId UsbIdFromProductGuid(const Guid& product);
