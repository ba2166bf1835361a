// Linux: SCHED_FIFO directly (root, CAP_SYS_NICE or an RLIMIT_RTPRIO allowance), else through
// RealtimeKit on the system bus, the way desktop audio gets it.
#include "core/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace rtprio {

namespace {

constexpr const char* kRtkitService = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";

std::string ErrorText(const sd_bus_error& e, int r) {
    if (e.message && *e.message) return e.message;
    return std::strerror(-r);
}

// Empty on success; else why RealtimeKit did not make the thread real-time. *granted gets the
// priority it gave (capped at its MaxRealtimePriority).
std::string AskRealtimeKit(int priority, int* granted) {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) return std::string("no system bus: ") + std::strerror(-r);
    std::string why;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    int32_t maxPriority = 0;
    int64_t rttimeMax = 0;
    r = sd_bus_get_property_trivial(bus, kRtkitService, kRtkitPath, kRtkitService, "MaxRealtimePriority", &err, 'i',
                                    &maxPriority);
    if (r >= 0) {
        sd_bus_error_free(&err);
        r = sd_bus_get_property_trivial(bus, kRtkitService, kRtkitPath, kRtkitService, "RTTimeUSecMax", &err, 'x',
                                        &rttimeMax);
    }
    if (r < 0) {
        why = "not available: " + ErrorText(err, r);
    } else {
        // RealtimeKit grants only a process whose CPU-time limit for real-time threads is no
        // higher than its own: the kernel then stops a thread that runs that long without
        // sleeping. The loop sleeps every millisecond.
        rlimit rl{};
        if (rttimeMax > 0 && getrlimit(RLIMIT_RTTIME, &rl) == 0 &&
            (rl.rlim_max == RLIM_INFINITY || rl.rlim_max > static_cast<rlim_t>(rttimeMax))) {
            rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(rttimeMax);
            setrlimit(RLIMIT_RTTIME, &rl);
        }
        const int p = std::min<int>(priority, maxPriority);
        sd_bus_error_free(&err);
        r = sd_bus_call_method(bus, kRtkitService, kRtkitPath, kRtkitService, "MakeThreadRealtimeWithPID", &err,
                               nullptr, "ttu", static_cast<uint64_t>(getpid()), static_cast<uint64_t>(gettid()),
                               static_cast<uint32_t>(p));
        if (r < 0) {
            why = "refused: " + ErrorText(err, r);
        } else {
            *granted = p;
        }
    }
    sd_bus_error_free(&err);
    sd_bus_flush_close_unref(bus);
    return why;
}

}  // namespace

Outcome MakeCallingThreadRealtime(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    int policy = SCHED_FIFO;
    const int current = sched_getscheduler(0);
    if (current >= 0 && (current & SCHED_RESET_ON_FORK)) policy |= SCHED_RESET_ON_FORK;
    const int err = pthread_setschedparam(pthread_self(), policy, &param);
    if (err == 0) return {true, std::to_string(priority), ""};
    std::string fifo = std::string("SCHED_FIFO: ") + std::strerror(err);
    if (err == EPERM) {
        rlimit rl{};
        if (getrlimit(RLIMIT_RTPRIO, &rl) == 0 && rl.rlim_max < static_cast<rlim_t>(priority)) {
            fifo += " (RLIMIT_RTPRIO " + std::to_string(rl.rlim_max) + ")";
        }
    }
    int granted = 0;
    const std::string rtkit = AskRealtimeKit(priority, &granted);
    if (rtkit.empty()) return {true, std::to_string(granted), ""};
    return {false, "", fifo + "; RealtimeKit " + rtkit};
}

}  // namespace rtprio
