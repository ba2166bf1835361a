// Harness: the game simulator writes at 400 Hz under the game's lock while this process copies at
// the force loop's 400 Hz. Prints the longest time one copy spent getting the lock, copy-time
// percentiles and the number of copies given up.
//
//   bench_copy_contention [seconds=10] [cars=60]
#include "game/GameConnector.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::string cars = argc > 2 ? argv[2] : "60";
    // Resolved from the running executable, so the simulator must sit in the same directory and
    // the caller's working directory does not matter.
    const std::string sim = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "rimtor-sim").string();
    // The process id keeps these object names apart from those of another run.
    const std::string suffix = "_contention_" + std::to_string(::getpid());

    std::vector<std::string> args = {sim, "--name-suffix", suffix, "--phase", "0.2", "--duration",
                                     "0", "--cars",        cars,   "--quiet"};
    // These pointers refer into the strings of args, which must stay unchanged until the spawn;
    // the null pointer at the end marks the end of the list.
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, sim.c_str(), nullptr, nullptr, cargs.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", sim.c_str());
        return 1;
    }

    GameConnector c(GameObjectNames::WithSuffix(suffix));
    c.SetTransitionSink([](const char*) {});
    // Up to 300 tries with 10 ms between them give the simulator about 3 s, plus the time spent in
    // Connect, to create its objects.
    for (int i = 0; i < 300 && !c.Connect(); ++i) usleep(10000);
    if (!c.IsConnected()) {
        std::fprintf(stderr, "simulator did not come up\n");
        kill(pid, SIGTERM);
        return 1;
    }
    alignas(kSharedCopyAlignment) static SharedDataBlock copy{};  // as the force loop's copy
    SharedDataBlock* dst = &copy;

    using Clock = std::chrono::steady_clock;
    std::vector<double> copyUs;
    // Room for every sample is reserved up front, 4016 entries for 10 s, so the loop never
    // reallocates.
    copyUs.reserve(static_cast<size_t>(seconds * 400) + 16);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long ticks = static_cast<long>(seconds * 400);
    for (long i = 0; i < ticks; ++i) {
        const auto t0 = Clock::now();
        c.CopyTelemetry(*dst);
        copyUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // The deadline advances by a fixed 2.5 ms rather than from the current time, so a slow
        // copy does not shift later ticks. Nanoseconds carry over: 998000000 + 2500000 becomes
        // 500000 in the next second.
        deadline.tv_nsec += 2500000;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        // clock_nanosleep returns its error directly. After a signal the same absolute deadline is
        // used again, so the tick keeps its length.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    // Reaps the simulator, so it has ended before the figures are printed.
    waitpid(pid, &status, 0);

    std::sort(copyUs.begin(), copyUs.end());
    // Needs the sorted samples: with 4000 of them, p = 0.5 reads index 2000. The min keeps the
    // index within the last element.
    auto pct = [&](double p) { return copyUs[std::min(copyUs.size() - 1, static_cast<size_t>(p * copyUs.size()))]; };
    std::printf("copies: %zu in %.0f s with the simulator writing at 400 Hz (%s cars)\n", copyUs.size(), seconds,
                cars.c_str());
    std::printf("copy time: median %.1f us, p99 %.1f us, p99.9 %.1f us, max %.1f us\n", pct(0.5), pct(0.99), pct(0.999),
                copyUs.back());
    std::printf("longest lock acquisition: %.3f ms (bound: %.3f ms of spinning)\n", c.LongestLockWaitNs() / 1e6,
                GameConnector::kLockTryBudgetNs / 1e6);
    std::printf("copies given up for the lock: %llu\n", static_cast<unsigned long long>(c.SkippedCopies()));
    return 0;
}
