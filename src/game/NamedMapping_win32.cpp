// Windows body: named file mappings backed by the paging file, as the game creates them.
#include "game/NamedMapping.h"

#include "game/WideName_win32.h"

#include <windows.h>

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Size of the object behind a view of all of it: the section rounded up to whole pages.
size_t MappedRegionSize(HANDLE mapping, DWORD access) {
    void* whole = MapViewOfFile(mapping, access, 0, 0, 0);
    if (!whole) return 0;
    MEMORY_BASIC_INFORMATION info{};
    size_t size = VirtualQuery(whole, &info, sizeof(info)) ? info.RegionSize : 0;
    UnmapViewOfFile(whole);
    return size;
}

}  // namespace

NamedMapping::Result NamedMapping::OpenReadOnly(const std::string& name, size_t size) {
    Close();
    HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, WideName(name).c_str());
    if (!h) {
        m_lastError = GetLastError();
        return m_lastError == ERROR_FILE_NOT_FOUND ? Result::NotFound : Result::OpenFailed;
    }
    void* p = MapViewOfFile(h, FILE_MAP_READ, 0, 0, size);
    if (!p) {
        m_lastError = GetLastError();
        // A view longer than the object is refused; tell that apart from other failures.
        const size_t objectSize = MappedRegionSize(h, FILE_MAP_READ);
        CloseHandle(h);
        if (objectSize != 0 && objectSize < size) {
            m_objectSize = objectSize;
            return Result::TooSmall;
        }
        return Result::MapFailed;
    }
    m_data = p;
    m_size = size;
    m_objectSize = size;
    m_handle = reinterpret_cast<intptr_t>(h);
    return Result::Ok;
}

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
