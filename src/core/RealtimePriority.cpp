/*
 * Decides whether the calling thread tries for real-time scheduling, passes the attempt to the
 * platform's MakeCallingThreadRealtime and writes the outcome to the log as one line.
 */
#include "core/RealtimePriority.h"

#include "logging/Logger.h"

#include <cstdlib>
#include <cstring>

namespace rtprio {

std::string LoopThreadLine(const Outcome& outcome) {
    if (outcome.realtime) return "[FFB] Loop thread: real-time priority " + outcome.priority;
    return "[FFB] Loop thread: normal priority (" + outcome.reason + ")";
}

Outcome TryLoopThreadRealtime(bool turnedOffByOption) {
    if (turnedOffByOption) return {false, "", "turned off by --no-realtime"};
    // Unset, empty or "0" lets the attempt go on; RIMTOR_NO_REALTIME=1 ends it here.
    const char* off = std::getenv(kOffVariable);
    if (off && *off && std::strcmp(off, "0") != 0) {
        return {false, "", std::string("turned off by ") + kOffVariable + "=" + off};
    }
    return MakeCallingThreadRealtime(kLoopPriority);
}

void RaiseLoopThreadPriority(bool turnedOffByOption) {
    Logger::Instance().LogFile("%s", LoopThreadLine(TryLoopThreadRealtime(turnedOffByOption)).c_str());
}

}  // namespace rtprio
