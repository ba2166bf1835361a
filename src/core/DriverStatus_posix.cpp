#include "core/DriverStatus.h"

const char* UnreachableGameHint() {
    return " Running it under Proton? Its data reaches Rimtor only through the bridge: set the game's "
           "Steam launch option to rimtor-proton-wrap %command% (docs/linux-proton.md).";
}
