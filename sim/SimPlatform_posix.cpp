#include "SimPlatform.h"

#include <csignal>

namespace {

std::atomic<bool>* g_stopFlag = nullptr;

void OnSignal(int) {
    if (g_stopFlag) g_stopFlag->store(true);
}

}  // namespace

void InstallSimStopHandlers(std::atomic<bool>* stop) {
    g_stopFlag = stop;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Readers on Linux tell the game's end by the shared-memory name, not by this value.
uint64_t CreateGameWindow() { return 0x000A01B2; }
