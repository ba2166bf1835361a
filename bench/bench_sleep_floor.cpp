// What the force loop's 1 kHz wake-up costs on this machine with no work at all: a thread at the
// loop's priority sleeps to absolute 1 ms deadlines, as the loop does, and prints its CPU share.
// Any CPU figure of the loop lies above this floor, and any lateness of its wake-ups too.
//   bench_sleep_floor [seconds]   (default 10)
#include "ThreadCpuTime.h"
#include "base/Clock.h"
#include "core/RealtimePriority.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    rclock::RaiseTimerResolution();
    std::thread sleeper([seconds] {
        // RIMTOR_NO_REALTIME=1 measures at normal priority.
        std::printf("%s\n", rtprio::LoopThreadLine(rtprio::TryLoopThreadRealtime(false)).c_str());
        const int64_t start = rclock::SteadyNowNs();
        const int64_t cpuStart = ThreadCpuNs();
        std::vector<int64_t> late;
        late.reserve(static_cast<size_t>(seconds) * 1000);
        int64_t deadline = start;
        for (int i = 0; i < seconds * 1000; ++i) {
            deadline += 1000000;
            rclock::SleepUntilNs(deadline);
            late.push_back(rclock::SteadyNowNs() - deadline);
        }
        const double share = double(ThreadCpuNs() - cpuStart) / double(rclock::SteadyNowNs() - start);
        std::printf("1 kHz sleep alone, %d s: %.2f %% of one core\n", seconds, 100.0 * share);
        std::sort(late.begin(), late.end());
        auto pct = [&](double p) { return late[std::min(late.size() - 1, size_t(p * late.size()))] / 1000.0; };
        std::printf("wake-up lateness (us): p50 %.1f  p99 %.1f  p99.9 %.1f  max %.1f\n", pct(0.5), pct(0.99),
                    pct(0.999), late.back() / 1000.0);
    });
    sleeper.join();
    return 0;
}
