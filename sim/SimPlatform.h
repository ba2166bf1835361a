#pragma once
// What the simulator needs from the system besides the shared memory: a stop request from outside
// and a main window whose handle the game publishes in mGameWindow.
#include <atomic>
#include <cstdint>

// Ctrl+C / SIGTERM (console close on Windows) set *stop.
void InstallSimStopHandlers(std::atomic<bool>* stop);

// The handle to publish. On Windows a real (message-only) window, so that a reader's IsWindow
// check sees the game end with this process; elsewhere a fixed stand-in value.
uint64_t CreateGameWindow();
