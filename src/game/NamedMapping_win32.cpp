// Windows body: named file mappings backed by the paging file, as the game creates them.
#include "game/NamedMapping.h"

#include "game/WideName_win32.h"

#include <windows.h>

#include <cstring>

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// The game's section is mapped whole (view size 0) and its real size read back from the view: a
// view longer than a section is refused on Windows, and the game's section may end before the
// last bytes of our block (its tail padding). Named sections cannot shrink while mapped.
NamedMapping::Result NamedMapping::OpenExisting(const std::string& name, bool writable, size_t minSize) {
    Close();
    const DWORD access = writable ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ;
    HANDLE h = OpenFileMappingW(access, FALSE, WideName(name).c_str());
    if (!h) {
        m_lastError = GetLastError();
        return m_lastError == ERROR_FILE_NOT_FOUND ? Result::NotFound : Result::OpenFailed;
    }
    void* p = MapViewOfFile(h, access, 0, 0, 0);
    if (!p) {
        m_lastError = GetLastError();
        CloseHandle(h);
        return Result::MapFailed;
    }
    MEMORY_BASIC_INFORMATION info{};
    m_objectSize = VirtualQuery(p, &info, sizeof(info)) ? info.RegionSize : 0;
    if (m_objectSize < minSize) {
        UnmapViewOfFile(p);
        CloseHandle(h);
        return Result::TooSmall;
    }
    m_data = p;
    m_size = m_objectSize;
    m_handle = reinterpret_cast<intptr_t>(h);
    return Result::Ok;
}

NamedMapping::Result NamedMapping::OpenReadOnly(const std::string& name, size_t minSize) {
    return OpenExisting(name, false, minSize);
}

NamedMapping::Result NamedMapping::OpenReadWrite(const std::string& name, size_t size) {
    return OpenExisting(name, true, size);
}

bool NamedMapping::ReadAt(size_t offset, void* dst, size_t len) const {
    if (!m_data || offset > m_size || len > m_size - offset) return false;
    std::memcpy(dst, static_cast<const char*>(m_data) + offset, len);
    return true;
}

size_t NamedMapping::CurrentSize() const { return m_data ? m_size : 0; }

NamedMapping::Result NamedMapping::CreateOrOpen(const std::string& name, size_t size, bool* created) {
    Close();
    const ULARGE_INTEGER bytes{.QuadPart = static_cast<ULONGLONG>(size)};
    // A new paging-file section is zero-filled; an existing one keeps its contents and size.
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, bytes.HighPart, bytes.LowPart,
                                  WideName(name).c_str());
    if (!h) {
        m_lastError = GetLastError();
        return Result::OpenFailed;
    }
    const bool isNew = GetLastError() != ERROR_ALREADY_EXISTS;
    void* p = MapViewOfFile(h, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (!p) {
        m_lastError = GetLastError();
        CloseHandle(h);
        return Result::MapFailed;
    }
    m_data = p;
    m_size = size;
    m_objectSize = size;
    m_handle = reinterpret_cast<intptr_t>(h);
    if (created) *created = isNew;
    return Result::Ok;
}

bool NamedMapping::Exists(const std::string& name) {
    HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, WideName(name).c_str());
    if (!h) return false;
    CloseHandle(h);
    return true;
}

// A Windows name lives exactly as long as some handle to its object is open; nothing to remove.
void NamedMapping::Unlink(const std::string& /*name*/) {}

// The name cannot be taken from an object while it is open here.
bool NamedMapping::StillNamed() const { return m_handle != -1; }

void NamedMapping::Close() {
    if (m_data) UnmapViewOfFile(m_data);
    if (m_handle != -1) CloseHandle(AsHandle(m_handle));
    m_data = nullptr;
    m_size = 0;
    m_handle = -1;
}
