// Ownership of the event handle, the same on every platform.
#include "game/NamedEvent.h"

#include <utility>

NamedEvent::~NamedEvent() { Close(); }

NamedEvent::NamedEvent(NamedEvent&& other) noexcept { *this = std::move(other); }

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_owner = other.m_owner;
        m_lastError = other.m_lastError;
    }
    return *this;
}
