#include "SimPlatform.h"

#include <windows.h>

namespace {

std::atomic<bool>* g_stopFlag = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (g_stopFlag) g_stopFlag->store(true);
    // Console close: the process ends when this returns; give the main loop time to clean up.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
    return TRUE;
}

}  // namespace

void InstallSimStopHandlers(std::atomic<bool>* stop) {
    g_stopFlag = stop;
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

uint64_t CreateGameWindow() {
    // Message-only: never shown and never sent broadcasts, so nobody waits on a window whose
    // thread pumps no messages. It dies with the process, as the game's window does.
    HWND window = CreateWindowExW(0, L"STATIC", L"rimtor-sim", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
}
