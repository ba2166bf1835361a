#include "game/GamePresence.h"

#include "game/GameConnector.h"

// The window handle seen through a bridge means nothing here; the game (or the bridge) removes the
// name when it ends, which is the sign that holds on Linux.
bool GameHasGone(const NamedMapping& data, uint64_t /*gameWindow*/) { return !data.StillNamed(); }

const char* GameGoneReason() { return "the game's data object was removed or replaced"; }

bool BridgeSupported() { return true; }

// A native game does not exist: whoever publishes /dev/shm/LMU_Data mirrors it.
GameSource PlainGameSource() { return GameSource::MirrorFile; }

bool ReaderCreatesGameLock() { return false; }
