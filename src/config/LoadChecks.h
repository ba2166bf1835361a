#pragma once
// The corrections that follow reading the top section of config.ini. They are narrower than the
// limits of Apply for several settings, and some carry a message of their own.
#include "config/KeyRules.h"
#include "settings/Settings.h"

// Runs the checks in their fixed order. The legacy torque migration reads state and sets
// state.save_requested when it scales gain.
void CheckLoadedSettings(FfbSettings& s, SectionReadState& state);
