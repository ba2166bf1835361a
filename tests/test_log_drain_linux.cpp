// The log drain sleeps while the force loop is quiet and writes a queued line as soon as it comes.
#include "logging/LogDrainThread.h"
#include "logging/Logger.h"

#include "support/LogCapture.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The drain's voluntary context switches: each is one time it went to sleep.
long DrainSleeps() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    long sleeps = -1;
    while (dirent* e = readdir(dir)) {
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != "rimtor-log") continue;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sleeps = std::stol(line.substr(24));
        }
    }
    closedir(dir);
    return sleeps;
}

}  // namespace

TEST(LogDrain, SleepsWhileNothingIsQueuedAndWritesALineAtOnce) {
    LogCapture log;
    LogDrainThread drain;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // asleep by now
    const long before = DrainSleeps();
    ASSERT_GE(before, 0) << "no drain thread found";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A thread that polled would have woken several times in 300 ms.
    EXPECT_LE(DrainSleeps() - before, 1);

    std::thread loop([] {
        Logger::DeferThisThread();
        Logger::Instance().LogFile("queued by the loop");
    });
    loop.join();
    for (int i = 0; i < 5000 && log.Count("queued by the loop") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(log.Count("queued by the loop"), 1u);
}
