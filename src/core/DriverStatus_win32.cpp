/*
 * Adds nothing, so the "Game not running" message stands alone.
 */
#include "core/DriverStatus.h"

std::string UnreachableGameHint() { return {}; }
