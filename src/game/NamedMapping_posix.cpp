// Linux body: the mapping name N is the POSIX shared-memory object "/N", i.e. /dev/shm/N, which is
// how the Wine/Proton shared-memory bridges expose the game's mappings.
#include "game/NamedMapping.h"

#include "game/TrustedOwner_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

std::string ShmName(const std::string& name) { return "/" + name; }

}  // namespace

NamedMapping::Result NamedMapping::OpenExisting(const std::string& name, bool writable, size_t minSize) {
    Close();
    const int fd = shm_open(ShmName(name).c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) {
        m_lastError = static_cast<unsigned long>(errno);
        return errno == ENOENT ? Result::NotFound : Result::OpenFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        m_lastError = static_cast<unsigned long>(errno);
        ::close(fd);
        return Result::OpenFailed;
    }
    m_objectSize = static_cast<size_t>(st.st_size);
    m_owner = static_cast<uint32_t>(st.st_uid);
    if (!TrustedOwner(st.st_uid)) {
        ::close(fd);
        return Result::ForeignOwner;
    }
    if (m_objectSize < minSize) {
        ::close(fd);
        return Result::TooSmall;
    }
    m_handle = fd;
    return Result::Ok;
}

NamedMapping::Result NamedMapping::OpenReadOnly(const std::string& name, size_t minSize) {
    // Kept open, never mapped: ReadAt reads through it, StillNamed asks it whether the name still
    // leads here.
    return OpenExisting(name, false, minSize);
}

NamedMapping::Result NamedMapping::OpenReadWrite(const std::string& name, size_t size) {
    const Result opened = OpenExisting(name, true, size);
    if (opened != Result::Ok) return opened;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(m_handle), 0);
    if (p == MAP_FAILED) {
        m_lastError = static_cast<unsigned long>(errno);
        Close();
        return Result::MapFailed;
    }
    m_data = p;
    m_size = size;
    return Result::Ok;
}

NamedMapping::Result NamedMapping::CreateOrOpen(const std::string& name, size_t size, bool* created) {
    Close();
    const std::string shm = ShmName(name);
    bool isNew = true;
    // Owner-only permissions: the game, the bridge and this program run as the same user.
    int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        isNew = false;
        fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        m_lastError = static_cast<unsigned long>(errno);
        return Result::OpenFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        m_lastError = static_cast<unsigned long>(errno);
        ::close(fd);
        return Result::OpenFailed;
    }
    // A new object is sized here (the kernel zero-fills it). An existing one that is still short,
    // e.g. its creator has not sized it yet, is grown: growing keeps the existing bytes.
    if (static_cast<size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        m_lastError = static_cast<unsigned long>(errno);
        ::close(fd);
        if (isNew) shm_unlink(shm.c_str());
        return Result::OpenFailed;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        m_lastError = static_cast<unsigned long>(errno);
        ::close(fd);
        if (isNew) shm_unlink(shm.c_str());
        return Result::MapFailed;
    }
    m_data = p;
    m_size = size;
    m_objectSize = size;
    m_handle = fd;
    if (created) *created = isNew;
    return Result::Ok;
}

bool NamedMapping::ReadAt(size_t offset, void* dst, size_t len) const {
    if (m_handle < 0) return false;
    auto* out = static_cast<char*>(dst);
    while (len > 0) {
        const ssize_t n = pread(static_cast<int>(m_handle), out, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // past the end: the object shrank
        out += n;
        offset += static_cast<size_t>(n);
        len -= static_cast<size_t>(n);
    }
    return true;
}

size_t NamedMapping::CurrentSize() const {
    struct stat st {};
    if (m_handle < 0 || fstat(static_cast<int>(m_handle), &st) != 0) return 0;
    return static_cast<size_t>(st.st_size);
}

bool NamedMapping::Exists(const std::string& name) {
    int fd = shm_open(ShmName(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void NamedMapping::Unlink(const std::string& name) { shm_unlink(ShmName(name).c_str()); }

bool NamedMapping::StillNamed() const {
    if (m_handle < 0) return false;
    // A shared-memory object has exactly one name; once it is unlinked its link count is 0, also
    // when a new object has since been created under the same name. fstat needs no path lookup.
    struct stat st {};
    if (fstat(static_cast<int>(m_handle), &st) != 0) return false;
    return st.st_nlink > 0;
}

void NamedMapping::Close() {
    if (m_data) munmap(m_data, m_size);
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_data = nullptr;
    m_size = 0;
    m_handle = -1;
}
