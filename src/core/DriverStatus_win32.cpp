#include "core/DriverStatus.h"

const char* UnreachableGameHint() { return ""; }
