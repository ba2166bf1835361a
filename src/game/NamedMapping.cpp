// Ownership of the mapped view and its handle, the same on every platform.
#include "game/NamedMapping.h"

#include <utility>

NamedMapping::~NamedMapping() { Close(); }

NamedMapping::NamedMapping(NamedMapping&& other) noexcept { *this = std::move(other); }

NamedMapping& NamedMapping::operator=(NamedMapping&& other) noexcept {
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_objectSize = std::exchange(other.m_objectSize, 0);
        m_handle = std::exchange(other.m_handle, -1);
        m_owner = other.m_owner;
        m_lastError = other.m_lastError;
    }
    return *this;
}
