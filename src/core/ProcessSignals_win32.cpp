#include "core/ProcessSignals.h"

#include "base/Globals.h"

#include <windows.h>

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: g_running.store(false); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process as soon as this handler returns; waiting here gives the
            // main loop its clean shutdown (save, release the wheel). The process exits from main
            // while we wait, well inside the system's grace period of about 5 s.
            g_running.store(false);
            Sleep(4500);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

void InstallStopSignalHandlers() { SetConsoleCtrlHandler(&OnConsoleControl, TRUE); }
