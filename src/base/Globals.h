#pragma once
// The process's run flag, shared by the main and force-loop threads. A flag and not an object
// handed down: the stop-signal and console handlers (ProcessSignals) can reach nothing else.
#include <atomic>

extern std::atomic<bool> g_running;
