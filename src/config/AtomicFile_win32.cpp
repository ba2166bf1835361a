/*
 * Saves content through a newly created file beside the target, flushed and closed before it is
 * moved over the target. Until that move the target is not touched, and a failed write or move
 * deletes the temporary file and puts the first error code back for Fail to report.
 */
#include "config/AtomicFile.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<unsigned> g_tempCounter{0};

bool Fail(std::string* error, const char* what) {
    if (error) *error = std::string(what) + ": error " + std::to_string(GetLastError());
    return false;
}

bool WriteAll(HANDLE file, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        // WriteFile takes a 32-bit length, so large content goes in pieces of at most 1 GiB: 2.5
        // GiB takes three calls.
        DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr)) return false;
        p += written;
        left -= written;
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(g_tempCounter++);
        // CREATE_NEW fails on an existing name, which leads to the next number; share mode 0 keeps
        // others from opening the file meanwhile.
        file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return Fail(error, "create temporary file");
        }
    }
    if (file == INVALID_HANDLE_VALUE) return Fail(error, "create temporary file");

    if (!WriteAll(file, content) || !FlushFileBuffers(file)) {
        DWORD saved = GetLastError();
        CloseHandle(file);
        DeleteFileA(temp.c_str());
        SetLastError(saved);
        return Fail(error, "write temporary file");
    }
    // The handle shares nothing, so the move would fail while it is open.
    CloseHandle(file);
    // Write-through makes the call return only once the move is on disk.
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD saved = GetLastError();
        DeleteFileA(temp.c_str());
        SetLastError(saved);
        return Fail(error, "rename over target");
    }
    return true;
}
