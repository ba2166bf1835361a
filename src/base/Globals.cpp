#include "base/Globals.h"

std::atomic<bool> g_running{true};
std::atomic<bool> g_config_save_requested{false};
