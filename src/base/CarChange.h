#pragma once
// What the force loop tells the main thread when the player changes car or class, so that the
// main thread can apply the preset bound to it. Fixed-size texts: the loop side neither
// allocates nor locks; the mailbox keeps the newest change only, which is the one that matters.
#include "base/SettingsMailbox.h"

#include <cstdint>

struct CarChange {
    char vehicle_name[64] = {};  // as the vehicle record keeps it (at most 63 bytes)
    char class_name[32] = {};    // the class display name
    uint32_t sequence = 0;       // counts the loop's changes from 1
};

using CarChangeChannel = SettingsMailbox<CarChange>;
