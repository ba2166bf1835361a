#pragma once
// A named shared-memory object mapped into this process: the game's data block and its lock word
// pair. The platform body lives in NamedMapping_posix.cpp / NamedMapping_win32.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

class NamedMapping {
public:
    enum class Result {
        Ok,
        NotFound,   // no object of that name: the game is not running
        TooSmall,   // the object is shorter than the view asked for (mapping it would fault)
        MapFailed,  // the object exists but could not be mapped
        OpenFailed, // the object exists but could not be opened or created
    };

    NamedMapping() = default;
    ~NamedMapping();
    NamedMapping(NamedMapping&& other) noexcept;
    NamedMapping& operator=(NamedMapping&& other) noexcept;
    NamedMapping(const NamedMapping&) = delete;
    NamedMapping& operator=(const NamedMapping&) = delete;

    // Opens an existing object read-only and maps its first `size` bytes.
    Result OpenReadOnly(const std::string& name, size_t size);

    // Opens the object read-write, creating it with `size` zeroed bytes when it does not exist.
    // `created` tells which of the two happened; the contents of an existing object are kept.
    Result CreateOrOpen(const std::string& name, size_t size, bool* created);

    // True when an object of this name can be opened for reading; nothing stays open.
    static bool Exists(const std::string& name);

    // Removes the name (the mapped memory stays valid for whoever still maps it).
    static void Unlink(const std::string& name);

    // True while the name still resolves to the object that is mapped here; false once the owner
    // removed it (or replaced it with a new object).
    bool StillNamed() const;

    void Close();
    bool IsOpen() const { return m_data != nullptr; }
    void* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    size_t ObjectSize() const { return m_objectSize; }  // actual size when TooSmall was returned
    unsigned long LastError() const { return m_lastError; }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
    size_t m_objectSize = 0;
    intptr_t m_handle = -1;
    unsigned long m_lastError = 0;
};
