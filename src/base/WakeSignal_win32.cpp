#include "base/WakeSignal.h"

#include <windows.h>

// An auto-reset event: SetEvent never blocks, and a set before the wait is kept.
WakeSignal::WakeSignal() : m_handle(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WakeSignal::~WakeSignal() {
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
}

void WakeSignal::SleepWhileUnposted() {
    if (!m_handle) {
        Sleep(10);  // no event could be made: look again shortly
        return;
    }
    // A set left over from an earlier post only makes the caller look at the flag once more.
    WaitForSingleObject(static_cast<HANDLE>(m_handle), INFINITE);
}

void WakeSignal::WakeSleeper() {
    if (m_handle) SetEvent(static_cast<HANDLE>(m_handle));
}
