#pragma once
// Everything the window and the configuration set for the engine: the preset settings plus the
// installation-wide inversion. A plain record, copied whole from the window's thread to the force
// loop (see base/SettingsMailbox.h).
#include "settings/Settings.h"

#include <cstdint>

struct EngineSettings : FfbSettings {
    // Global engine setting, not carried by presets.
    bool invert_force = true;
    // Counts preset applications and configuration loads: the engine starts its torque
    // normalization from the new rim target when this moves.
    std::uint32_t rim_target_epoch = 0;
};
