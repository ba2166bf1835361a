// Windows: the multimedia class scheduler's "Pro Audio" task, else the highest priority of the
// normal class. The 1 ms timer resolution is set for the whole run at start-up.
#include "core/RealtimePriority.h"

#include <windows.h>
#include <avrt.h>

#include <string>

namespace rtprio {

Outcome MakeCallingThreadRealtime(int /*priority*/) {
    DWORD taskIndex = 0;
    if (HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex)) {
        AvSetMmThreadPriority(task, AVRT_PRIORITY_HIGH);
        return {true, "MMCSS Pro Audio", ""};
    }
    const DWORD mmcssError = GetLastError();
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
        return {true, "time-critical", ""};
    }
    return {false, "",
            "MMCSS error " + std::to_string(mmcssError) + "; time-critical error " + std::to_string(GetLastError())};
}

}  // namespace rtprio
