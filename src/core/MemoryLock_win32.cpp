#include "core/MemoryLock.h"

#include <windows.h>

namespace memlock {

__attribute__((noinline)) bool PrefaultStack(size_t bytes, bool lock) {
    constexpr size_t kMax = kLoopStackBytes;
    volatile char area[kMax];
    const size_t n = bytes < kMax ? bytes : kMax;
    // From the top down, the order in which a stack grows (and its guard page moves).
    for (size_t at = n; at >= 4096; at -= 4096) area[at - 1] = 0;
    if (n > 0) area[0] = 0;
    if (!lock || n == 0) return false;
    return VirtualLock(const_cast<char*>(&area[0]), n) != 0;
}

// Windows trims a working set only under memory pressure, and a thread that runs every
// millisecond keeps its pages in use; locking more would mean raising the process's minimum
// working set for little gain. The stack is touched ahead so its first ticks do not fault.
Outcome LockCallingThreadMemory() {
    Outcome out;
    PrefaultStack(kLoopStackBytes, false);
    out.how = "the loop's stack prefaulted; not locked (Windows keeps a busy thread's pages resident)";
    return out;
}

}  // namespace memlock
