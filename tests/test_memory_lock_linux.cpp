// The loop thread's memory lock: everything where nothing limits it, else only the stack, and
// never a lock of future pages under a finite limit (later allocations would fail at the limit).
#include "core/MemoryLock.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long LockedKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// A fresh mapping, written through (a plain allocation the compiler could leave out); the locked
// size while it is there.
bool TouchNewPages(size_t bytes, long* lockedKb = nullptr) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    std::memset(p, 1, bytes);
    if (lockedKb) *lockedKb = LockedKb();
    munmap(p, bytes);
    return true;
}

// Runs `body` in a child process (a lock must not stay on the test program); its exit code.
template <class F>
int InChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The sanitizers reserve terabytes of shadow memory and take over mmap: locked sizes mean
// nothing there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

TEST(MemoryLock, AFiniteLimitLocksTheStackOnlyAndLaterAllocationsStillWork) {
    if (kSanitized) GTEST_SKIP() << "under a sanitizer";
    const int code = InChild([] {
        // An ordinary user with the usual small limit (the test may run as root).
        rlimit lim{512 * 1024, 512 * 1024};
        if (setrlimit(RLIMIT_MEMLOCK, &lim) != 0) return 10;
        if (geteuid() == 0 && setuid(65534) != 0) return 11;
        const memlock::Outcome out = memlock::LockCallingThreadMemory();
        if (out.lockedAll) return 12;
        if (out.how.find("RLIMIT_MEMLOCK") == std::string::npos) return 13;
        if (!out.stackLocked || LockedKb() < 256) return 14;
        // Far more than the limit, touched: fine, since future pages are not locked.
        if (!TouchNewPages(16u << 20)) return 15;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(MemoryLock, WithoutALimitTheWholeProcessIsLocked) {
    if (kSanitized) GTEST_SKIP() << "under a sanitizer";
    constexpr int kCannot = 77;
    const int code = InChild([] {
        // Root may lock past any limit; anyone else needs the limit lifted.
        rlimit lim{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_MEMLOCK, &lim) != 0 && geteuid() != 0) return kCannot;
        const memlock::Outcome out = memlock::LockCallingThreadMemory();
        if (!out.lockedAll) return 12;
        // A page touched later is locked too.
        const long before = LockedKb();
        long after = -1;
        if (!TouchNewPages(8u << 20, &after)) return 14;
        return after - before >= 8 * 1024 ? 0 : 13;
    });
    if (code == kCannot) GTEST_SKIP() << "RLIMIT_MEMLOCK cannot be lifted here";
    EXPECT_EQ(code, 0);
}
