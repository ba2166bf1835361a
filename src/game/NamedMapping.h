#pragma once
// A named shared-memory object: the game's data block, its lock word pair, the bridge's file. The
// platform body lives in NamedMapping_posix.cpp / NamedMapping_win32.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

class NamedMapping {
public:
    enum class Result {
        Ok,
        NotFound,      // no object of that name: the game is not running
        TooSmall,      // the object is shorter than asked for (mapping it would fault)
        MapFailed,     // the object exists but could not be mapped
        OpenFailed,    // the object exists but could not be opened or created
        ForeignOwner,  // the object belongs to another user (Owner() tells whom): not used
    };

    NamedMapping() = default;
    ~NamedMapping();
    NamedMapping(NamedMapping&& other) noexcept;
    NamedMapping& operator=(NamedMapping&& other) noexcept;
    NamedMapping(const NamedMapping&) = delete;
    NamedMapping& operator=(const NamedMapping&) = delete;

    // Opens an existing object for reading with ReadAt; refuses one shorter than `minSize` or
    // owned by another user than this one or root. On Linux the object is a file that whoever may
    // write it can shrink at any time, and a mapped page cut off raises SIGBUS, so it is not mapped
    // but read with pread, which comes back short instead.
    Result OpenReadOnly(const std::string& name, size_t minSize);

    // Opens an existing object read-write and maps its first `size` bytes (Data()); never creates
    // one. Owner and size are checked as in OpenReadOnly.
    Result OpenReadWrite(const std::string& name, size_t size);

    // Opens the object read-write, creating it with `size` zeroed bytes when it does not exist.
    // `created` tells which of the two happened; the contents of an existing object are kept.
    Result CreateOrOpen(const std::string& name, size_t size, bool* created);

    // Copies `len` bytes at `offset` of an object opened with OpenReadOnly into `dst`; false when
    // the object does not hold them (any more).
    bool ReadAt(size_t offset, void* dst, size_t len) const;

    // The object's size now (it may have shrunk since it was opened).
    size_t CurrentSize() const;

    // True when an object of this name can be opened for reading; nothing stays open.
    static bool Exists(const std::string& name);

    // Removes the name (the mapped memory stays valid for whoever still maps it).
    static void Unlink(const std::string& name);

    // True while the name still resolves to the object that is open here; false once the owner
    // removed it (or replaced it with a new object).
    bool StillNamed() const;

    void Close();
    bool IsOpen() const { return m_handle != -1; }
    void* Data() const { return m_data; }               // mapped objects only (not OpenReadOnly's on Linux)
    size_t ObjectSize() const { return m_objectSize; }  // also when TooSmall was returned
    uint32_t Owner() const { return m_owner; }          // user id, when ForeignOwner was returned
    unsigned long LastError() const { return m_lastError; }

private:
    // Opens an existing object, checks its owner and size, maps nothing.
    Result OpenExisting(const std::string& name, bool writable, size_t minSize);

    void* m_data = nullptr;
    size_t m_size = 0;
    size_t m_objectSize = 0;
    intptr_t m_handle = -1;
    uint32_t m_owner = 0;
    unsigned long m_lastError = 0;
};
