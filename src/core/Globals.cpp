/*
 * Storage for the shared flags; the run flag starts out set.
 */
#include "core/Globals.h"

std::atomic<bool> g_running{true};
std::recursive_mutex g_engine_mutex;
std::atomic<bool> g_config_save_requested{false};
