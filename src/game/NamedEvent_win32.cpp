// Windows body: a named auto-reset event.
#include "game/NamedEvent.h"

#include "game/WideName_win32.h"

#include <windows.h>

// An event that already exists comes back as a valid handle too, and only GetLastError tells the
// two cases apart, so it has to be read before another API call can overwrite it.
bool NamedEvent::CreateOrOpen(const std::string& name, bool* created) {
    Close();
    // Auto-reset (one waiter wakes per signal), initially not signalled.
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, WideName(name).c_str());
    if (!h) {
        m_lastError = GetLastError();
        if (created) *created = false;
        return false;
    }
    if (created) *created = GetLastError() != ERROR_ALREADY_EXISTS;
    m_handle = h;
    return true;
}

NamedEvent::OpenResult NamedEvent::OpenExisting(const std::string& name) {
    Close();
    // The two rights are what the other methods need: SYNCHRONIZE for Wait, EVENT_MODIFY_STATE for
    // SetEvent in Signal.
    HANDLE h = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, WideName(name).c_str());
    if (!h) {
        m_lastError = GetLastError();
        return m_lastError == ERROR_FILE_NOT_FOUND ? OpenResult::NotFound : OpenResult::Failed;
    }
    m_handle = h;
    return OpenResult::Ok;
}

// The system drops a named event once its last handle is closed, so there is no name to remove.
void NamedEvent::Unlink(const std::string& /*name*/) {}

NamedEvent::WaitResult NamedEvent::Wait(uint32_t timeoutMs) {
    if (!m_handle) return WaitResult::Failed;
    // A successful wait also resets the event. A timeout of 0 only polls, and 0xFFFFFFFF is
    // INFINITE to Windows.
    switch (WaitForSingleObject(static_cast<HANDLE>(m_handle), timeoutMs)) {
        case WAIT_OBJECT_0: return WaitResult::Signaled;
        case WAIT_TIMEOUT: return WaitResult::TimedOut;
        default: m_lastError = GetLastError(); return WaitResult::Failed;
    }
}

void NamedEvent::Signal() {
    if (m_handle) SetEvent(static_cast<HANDLE>(m_handle));
}

void NamedEvent::Close() {
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}
