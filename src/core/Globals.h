#pragma once
// Process-wide run flag, engine mutex and save request shared by the main and force-loop threads.
#include <atomic>
#include <mutex>
#include <string>

extern std::atomic<bool> g_running;
// Recursive: the force computation locks it itself while the force loop already holds it.
extern std::recursive_mutex g_engine_mutex;
extern std::atomic<bool> g_config_save_requested;
