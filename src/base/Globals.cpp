/*
 * Holds the one run flag, already true before dynamic initialisers run.
 */
#include "base/Globals.h"

std::atomic<bool> g_running{true};
