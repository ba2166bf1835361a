/*
 * Supplies the Proton advice that follows the "Game not running" message; its leading space
 * separates the sentences.
 */
#include "core/DriverStatus.h"

#include "base/DocPaths.h"

#include <string>

std::string UnreachableGameHint() {
    return std::string(
               " Running it under Proton? Its data reaches Rimtor only through the bridge: set the "
               "game's Steam launch option to rimtor-proton-wrap %command% (see ") +
           kLinuxProtonDoc + ").";
}
