#pragma once
// The few kernel calls the Linux force-feedback backend makes, behind an interface so that tests can
// stand in for the kernel. Every call returns a negative errno on failure instead of setting errno.
#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class IEvdevSys {
public:
    virtual ~IEvdevSys() = default;
    // The event nodes present now ("/dev/input/event0", ...), in ascending node number.
    virtual std::vector<std::string> ListEventNodes() = 0;
    virtual int Open(const std::string& path, int flags) = 0;  // fd, or -errno
    virtual int Close(int fd) = 0;
    // `arg` is the pointer the request expects, or the integer value cast to a pointer for the
    // requests that take one (EVIOCGRAB, EVIOCRMFF).
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;   // >= 0, or -errno
    virtual ssize_t Write(int fd, const void* data, size_t size) = 0;  // bytes, or -errno
    // The wheel's input events, for its buttons: bytes read (0 or -EAGAIN: nothing queued on a
    // non-blocking fd), or -errno. Waits at most `timeoutMs` for `fd` to become readable: 1
    // readable (or gone: the read says which), 0 timed out, or -errno.
    virtual ssize_t Read(int /*fd*/, void* /*data*/, size_t /*size*/) { return -ENOSYS; }
    virtual int WaitReadable(int /*fd*/, int /*timeoutMs*/) { return -ENOSYS; }
    // sysfs, /proc and /boot, read when a wheel is listed or selected, never per force update.
    // The text of a small file, at most `maxBytes`; false when it cannot be read.
    virtual bool ReadText(const std::string& path, size_t maxBytes, std::string* text) = 0;
    // The last part of a symbolic link's target ("hid-generic" for .../drivers/hid-generic);
    // empty when `path` is no link.
    virtual std::string LinkName(const std::string& path) = 0;
};

// The real kernel.
std::unique_ptr<IEvdevSys> CreateKernelEvdevSys();
