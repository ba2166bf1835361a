#pragma once
// Real-time scheduling for the force-loop thread, asked for once at the thread's start. The
// window's thread and every other thread stay at normal priority.
#include <string>

namespace rtprio {

// Low on purpose: above every normal thread, below the audio servers' and the kernel's own
// real-time threads.
constexpr int kLoopPriority = 10;

// Turns the attempt off when set to anything but "" or "0" (as does the --no-realtime option).
constexpr const char* kOffVariable = "RIMTOR_NO_REALTIME";

struct Outcome {
    bool realtime = false;
    std::string priority;  // what was obtained, e.g. "10" or "MMCSS Pro Audio"
    std::string reason;    // why the thread stays at normal priority
};

// Platform body: raise the calling thread, trying each way the system offers in turn.
Outcome MakeCallingThreadRealtime(int priority);

// "[FFB] Loop thread: real-time priority 10" or "[FFB] Loop thread: normal priority (reason)".
std::string LoopThreadLine(const Outcome& outcome);

// The attempt unless turned off by the option or the environment variable; no logging.
Outcome TryLoopThreadRealtime(bool turnedOffByOption);

// What the loop thread calls first: the attempt, and its line in the debug log.
void RaiseLoopThreadPriority(bool turnedOffByOption);

}  // namespace rtprio
