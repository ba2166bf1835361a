#pragma once
// CPU time of the calling thread, for the benchmarks that split a thread's CPU share.
#include <cstdint>
#include <ctime>

inline int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
