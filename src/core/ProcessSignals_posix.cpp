#include "core/ProcessSignals.h"

#include "base/Globals.h"

#include <csignal>

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

void OnStopSignal(int) { g_running.store(false); }

}  // namespace

void InstallStopSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write past the file-size limit (ulimit -f, prlimit --fsize) would end the process with
    // the wheel still under force; ignored, the write fails with EFBIG and the log that made it
    // says so.
    signal(SIGXFSZ, SIG_IGN);
}
