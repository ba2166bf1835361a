#pragma once
// Dotted version comparison behind every migration of config.ini and presets.
#include <string_view>

// True when a is not later than b. An empty a counts as older than anything.
bool IsVersionLessEqual(std::string_view a, std::string_view b);
