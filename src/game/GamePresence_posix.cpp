#include "game/GamePresence.h"

// The window handle seen through a bridge means nothing here; the game (or the bridge) removes the
// name when it ends, which is the sign that holds on Linux.
bool GameHasGone(const NamedMapping& data, uint64_t /*gameWindow*/) { return !data.StillNamed(); }
