#pragma once
// A named auto-reset event shared with the game: "LMU_SharedMemoryLockEvent". Signalling wakes one
// waiter and the event resets itself. Platform body in NamedEvent_posix.cpp / NamedEvent_win32.cpp.
#include <cstdint>
#include <string>

class NamedEvent {
public:
    enum class WaitResult { Signaled, TimedOut, Failed };

    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    enum class OpenResult { Ok, NotFound, ForeignOwner, Failed };

    // Creates the event non-signalled, or opens it when it exists already; `created` tells which.
    bool CreateOrOpen(const std::string& name, bool* created = nullptr);
    // Opens an existing event only; one of another user than this one or root is refused.
    OpenResult OpenExisting(const std::string& name);
    static void Unlink(const std::string& name);

    WaitResult Wait(uint32_t timeoutMs);
    void Signal();
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    unsigned long LastError() const { return m_lastError; }
    uint32_t Owner() const { return m_owner; }  // user id, when ForeignOwner was returned

private:
    void* m_handle = nullptr;
    uint32_t m_owner = 0;
    unsigned long m_lastError = 0;
};
