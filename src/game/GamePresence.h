#pragma once
// Whether the game is still there after a connection: on Windows its main window; on Linux, where
// the bridge exposes the game's mappings as shared-memory objects, whether the data object's name
// still leads to the object we mapped.
#include "game/NamedMapping.h"

#include <cstdint>

bool GameHasGone(const NamedMapping& data, uint64_t gameWindow);
