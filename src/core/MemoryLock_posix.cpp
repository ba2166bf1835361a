#include "core/MemoryLock.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace memlock {

// Not inlined, so the array lies below the caller's frame: the stack the loop will use. The
// pages stay present (and locked) after the return.
__attribute__((noinline)) bool PrefaultStack(size_t bytes, bool lock) {
    constexpr size_t kMax = kLoopStackBytes;
    volatile char area[kMax];
    const size_t n = bytes < kMax ? bytes : kMax;
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    // From the top down, the order in which a stack grows.
    for (size_t at = n; at >= static_cast<size_t>(page); at -= static_cast<size_t>(page)) area[at - 1] = 0;
    if (n > 0) area[0] = 0;
    if (!lock || n == 0) return false;
    return mlock(const_cast<char*>(&area[0]), n) == 0;
}

namespace {

// With MCL_ONFAULT (Linux 4.4) pages are locked as they are first touched, so the threads' large
// untouched stacks and the window's mappings cost no memory up front.
int LockAll() {
#ifdef MCL_ONFAULT
    if (mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0) return 0;
    if (errno != EINVAL) return errno;
#endif
    return mlockall(MCL_CURRENT | MCL_FUTURE) == 0 ? 0 : errno;
}

}  // namespace

Outcome LockCallingThreadMemory() {
    Outcome out;
    rlimit limit{};
    const bool unlimited = getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
    // Under a finite limit, MCL_FUTURE would make the process's later allocations fail once the
    // limit is reached: the whole process is locked only when nothing limits it.
    std::string why;
    if (unlimited || geteuid() == 0) {
        const int err = LockAll();
        if (err == 0) {
            out.lockedAll = true;
            PrefaultStack(kLoopStackBytes, false);  // present now, locked by the call above
            out.how = "locked in RAM (mlockall); the loop's stack prefaulted";
            return out;
        }
        why = std::string("mlockall refused: ") + std::strerror(err);
    } else {
        why = "locked memory is limited to " + std::to_string(limit.rlim_cur / 1024) + " KB (RLIMIT_MEMLOCK)";
    }
    out.stackLocked = PrefaultStack(kLoopStackBytes, true);
    out.how = "not locked as a whole (" + why + "); the loop's stack prefaulted" +
              (out.stackLocked ? " and locked (256 KB)" : "");
    return out;
}

}  // namespace memlock
