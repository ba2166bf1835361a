#pragma once
// The bridge file /dev/shm/RimtorBridge_LMU_Data, reached through Wine's \\?\unix\ prefix so that
// it lands in the Linux /dev/shm whatever the prefix's drive letters are. A file mapping of a Unix
// file is a shared mmap of it under Wine, so a native process mapping the same file sees every
// write as it happens.
//
// The file carries live telemetry and steers a wheel, so it is made readable by its user only
// (0600), and the bridge writes only into a file it has just created itself: it is made under a
// fresh name and then renamed over the public one. A file of that name left by another user is
// never opened; in /dev/shm (sticky) it cannot be replaced either, and the bridge says so.
#include "game/SharedMemoryLayout.h"

#include <windows.h>

#include <string>

class BridgeFile {
public:
    enum class Result {
        Ok,
        NotOurs,  // the public name is held by a file the bridge may not replace (another user's)
        Failed,   // any other failure; Error() has the code
    };

    ~BridgeFile() { Remove(); }

    // `unixPath`: /dev/shm/RimtorBridge_LMU_Data<suffix>. The header is written before the file
    // gets its public name, so a reader never finds it half made.
    Result Create(const std::string& unixPath, uint32_t bridgePid);
    DWORD Error() const { return m_error; }
    // False when Wine made the file readable by other users despite the request (the data is the
    // game's telemetry: worth a warning, not worth the wheel's force).
    bool Private() const { return m_private; }

    void* Data() const { return m_view; }
    // The last published slot, which the bridge alone writes.
    const SharedDataBlock& Published() const;

    // Unmaps, closes and removes the public name.
    void Remove();

private:
    Result Fail(Result result);
    void Release();

    std::wstring m_path;  // the public name, once the file has it
    std::wstring m_temporary;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    void* m_view = nullptr;
    DWORD m_error = 0;
    bool m_private = true;
};

// True when the file's access list, as Wine derives it from the Unix mode, lets Everyone read.
bool OthersMayRead(HANDLE file);
