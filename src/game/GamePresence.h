#pragma once
// Whether the game is still there after a connection: on Windows its main window; on Linux, where
// the bridge exposes the game's mappings as shared-memory objects, whether the data object's name
// still leads to the object we mapped. Also which ways of reaching the game the platform has.
#include "game/NamedMapping.h"

#include <cstdint>

bool GameHasGone(const NamedMapping& data, uint64_t gameWindow);
// Why GameHasGone said so, in the words of the disconnection line.
const char* GameGoneReason();

// Whether the Proton bridge's file is looked for (Linux), and what the game's plain names are here.
bool BridgeSupported();
enum class GameSource : uint8_t;
GameSource PlainGameSource();
// Whether a reader may create the game's lock objects when it finds none. On Windows named objects
// end with their last handle, as the lock protocol expects of every reader; in /dev/shm they would
// stay behind after this program, and they belong to whoever writes the data.
bool ReaderCreatesGameLock();
