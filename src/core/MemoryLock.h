#pragma once
// Keeps the force loop's memory in RAM, asked for once on the loop thread before it ticks: a page
// the loop touches must never be fetched back from disk in the middle of a tick.
//
// Where the system allows it (no limit on locked memory, or the privilege to ignore the limit) the
// whole process is locked, present and future pages (mlockall); else the loop thread's stack is
// touched ahead (prefaulted) and, within the limit, locked. The loop's own buffers are written
// when they are made, so their pages are present from the start.
#include <cstddef>
#include <string>

namespace memlock {

constexpr size_t kLoopStackBytes = 256 * 1024;

struct Outcome {
    bool lockedAll = false;    // the process's memory, now and later
    bool stackLocked = false;  // the prefaulted stack, locked on its own
    std::string how;           // what was done, or why nothing more could be
};

// Touches (and, when `lock`, locks) the next `bytes` of the calling thread's stack.
bool PrefaultStack(size_t bytes, bool lock);

// Platform body: the lock of everything when permitted, else the stack.
Outcome LockCallingThreadMemory();

// "[FFB] Loop memory: ..." for the debug log.
std::string LoopMemoryLine(const Outcome& outcome);

// What the loop thread calls before it ticks: the attempt, and its line in the debug log.
void LockLoopThreadMemory();

}  // namespace memlock
