/*
 * Runs the platform's memory lock and logs its outcome.
 */
#include "core/MemoryLock.h"

#include "logging/Logger.h"

namespace memlock {

std::string LoopMemoryLine(const Outcome& outcome) { return "[FFB] Loop memory: " + outcome.how; }

// The temporary string lives until LogFile returns, so its c_str() stays valid throughout.
void LockLoopThreadMemory() { Logger::Instance().LogFile("%s", LoopMemoryLine(LockCallingThreadMemory()).c_str()); }

}  // namespace memlock
