#include "game/GamePresence.h"

#include "game/GameConnector.h"

#include <windows.h>

// The game publishes its main window; once the system no longer knows it, the game has ended.
// A game that published no window (0) is never declared gone this way.
bool GameHasGone(const NamedMapping& /*data*/, uint64_t gameWindow) {
    return gameWindow != 0 && !IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(gameWindow)));
}

const char* GameGoneReason() { return "the game's window closed"; }

// The game's own objects are right here; the bridge is for the other side of Wine.
bool BridgeSupported() { return false; }

GameSource PlainGameSource() { return GameSource::GameObjects; }

bool ReaderCreatesGameLock() { return true; }
