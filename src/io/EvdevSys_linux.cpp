/*
 * Performs the Linux system calls for the force-feedback and button code and returns failures as
 * negative errno values, so callers need not look at errno. It keeps no state: a descriptor from
 * Open belongs to the caller, who must hand it to Close. Opens, reads and writes interrupted by a
 * signal are repeated here.
 */
#include "io/EvdevSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kInputDir = "/dev/input";

class KernelEvdevSys final : public IEvdevSys {
public:
    std::vector<std::string> ListEventNodes() override {
        // Sorted by number, not by name: as text, event10 would come before event2.
        std::vector<std::pair<long, std::string>> found;
        if (DIR* dir = ::opendir(kInputDir)) {
            while (dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (std::strncmp(name, "event", 5) != 0) continue;
                char* end = nullptr;
                long number = std::strtol(name + 5, &end, 10);
                // Rejects names with no digits after "event" or with anything behind them.
                if (end == name + 5 || *end != '\0') continue;
                found.emplace_back(number, std::string(kInputDir) + "/" + name);
            }
            ::closedir(dir);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> nodes;
        for (auto& f : found) nodes.push_back(std::move(f.second));
        return nodes;
    }
    int Open(const std::string& path, int flags) override {
        int fd;
        do {
            // O_CLOEXEC keeps programs started by this process from inheriting the descriptor.
            fd = ::open(path.c_str(), flags | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? -errno : fd;
    }
    // Not repeated on EINTR: Linux has already released the descriptor by then, and its number may
    // be in use again.
    int Close(int fd) override { return ::close(fd) < 0 ? -errno : 0; }
    int Ioctl(int fd, unsigned long request, void* arg) override {
        int r = ::ioctl(fd, request, arg);
        return r < 0 ? -errno : r;
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        ssize_t r;
        do {
            r = ::write(fd, data, size);
        } while (r < 0 && errno == EINTR);
        return r < 0 ? -errno : r;
    }
    ssize_t Read(int fd, void* data, size_t size) override {
        ssize_t r;
        do {
            r = ::read(fd, data, size);
        } while (r < 0 && errno == EINTR);
        return r < 0 ? -errno : r;
    }
    int WaitReadable(int fd, int timeoutMs) override {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        // An interrupted wait counts as a timeout, so the caller simply comes round again.
        if (r < 0) return errno == EINTR ? 0 : -errno;
        // poll also returns above 0 for an error or hang-up, so a vanished device gives 1 and the
        // next read reports it.
        return r > 0 ? 1 : 0;
    }
    bool ReadText(const std::string& path, size_t maxBytes, std::string* text) override {
        int fd = Open(path, O_RDONLY);
        if (fd < 0) return false;
        text->clear();
        char buf[4096];
        bool ok = true;
        while (text->size() < maxBytes) {
            // Reads on to the end of the file, asking for no more than is left of `maxBytes`; a
            // longer file is cut there and still counts as read.
            ssize_t r = ::read(fd, buf, std::min(sizeof(buf), maxBytes - text->size()));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) ok = false;
            if (r <= 0) break;
            text->append(buf, static_cast<size_t>(r));
        }
        ::close(fd);
        return ok;
    }
    std::string LinkName(const std::string& path) override {
        char buf[PATH_MAX];
        // readlink adds no terminator, so the text is built from the returned length.
        ssize_t n = ::readlink(path.c_str(), buf, sizeof(buf) - 1);
        if (n <= 0) return {};
        std::string target(buf, static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        return slash == std::string::npos ? target : target.substr(slash + 1);
    }
};

}  // namespace

std::unique_ptr<IEvdevSys> CreateKernelEvdevSys() { return std::make_unique<KernelEvdevSys>(); }
