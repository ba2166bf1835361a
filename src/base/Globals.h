#pragma once
// Process-wide run flag and save request shared by the main and force-loop threads.
#include <atomic>
#include <string>

extern std::atomic<bool> g_running;
extern std::atomic<bool> g_config_save_requested;
