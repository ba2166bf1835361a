/*
 * Saves content by writing a temporary file beside the target, syncing it and renaming it over the
 * target, in that order, so a failed step leaves the old file in place. A failure after creation
 * removes the temporary file before Fail turns errno into the reason.
 */
#include "config/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Shared by all threads, so two saves at once in this process get different names; the pid keeps
// processes apart.
std::atomic<unsigned> g_tempCounter{0};

bool Fail(std::string* error, const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

// Finds the directory to sync: "a/b.ini" gives "a", "/b.ini" gives "/", a bare name gives ".".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // One write may take fewer bytes than asked; the loop goes on with the rest.
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
    // A fresh name per attempt (O_EXCL) so a stale or planted file is never written through.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already in use earns another number; any other error ends the save.
        if (fd < 0 && errno != EEXIST) return Fail(error, "create temporary file");
    }
    if (fd < 0) return Fail(error, "create temporary file");

    // Keep the permissions the user gave the old file.
    struct stat st {};
    // fchmod ignores the umask, which does trim the 0666 given to open.
    if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);

    // The data must be on disk before the rename, or a power cut could leave the target's name on
    // incomplete content.
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        // close and unlink can change errno, which Fail still has to report.
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, "write temporary file");
    }
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, "close temporary file");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return Fail(error, "rename over target");
    }
    // Make the rename itself durable; a failure here no longer risks the content.
    int dirFd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
