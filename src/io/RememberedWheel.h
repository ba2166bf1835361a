#pragma once
// Finding the remembered wheel (config.ini's last_device_guid) among the listed ones. Besides the
// same GUID, the same wheel is found
//  - under the older Linux GUID form, which held input_id.version (a firmware update changes it)
//    in Data3: Data3 is left out of the comparison when the remembered GUID has one;
//  - in another mode of the same base, whose product id differs by a known offset (Moza's
//    alternate mode adds 0x10).
#include "io/FfbDevice.h"

#include <string>
#include <vector>

// What a base's other mode adds to its product id; 0 for a vendor with no such mode.
constexpr int OtherModeOffset(uint16_t vendor) {
    return vendor == 0x346e ? 0x10 : 0;  // Moza: alternate mode
}

enum class RememberedHow { None, Same, OlderForm, OtherMode };

struct RememberedMatch {
    int index = -1;  // into the list; -1: not found
    RememberedHow how = RememberedHow::None;
};

RememberedMatch FindRememberedWheel(const std::vector<DeviceInfo>& devices, const Guid& wanted);

// The log line for a wheel found other than by its exact GUID; empty for an exact match.
std::string RememberedNote(const RememberedMatch& match, const std::vector<DeviceInfo>& devices, const Guid& wanted);

// FindRememberedWheel for a selection: the index (-1: none), with the note in the log.
int PickRememberedWheel(const std::vector<DeviceInfo>& devices, const Guid& wanted);
