#pragma once
// The presets that ship with the program, in the order the preset list shows them.
#include <vector>

#include "ffb/Preset.h"

std::vector<Preset> BuiltinPresets();
