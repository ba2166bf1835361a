// The worker that takes slow device recovery off the force loop: asking returns at once even while
// the job is stuck, and a request made during a run is not lost.
#include "io/RecoveryWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(RecoveryWorker, AskingNeverWaitsAndARequestDuringARunGetsARunOfItsOwn) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    RecoveryWorker worker([&] {
        ++runs;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(worker.Pending());
    worker.Request();
    for (int i = 0; i < 2000 && runs.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(runs.load(), 1);

    // The job is stuck (a slow driver): asking again still returns, and stays pending.
    std::atomic<bool> asked{false};
    std::thread loop([&] {
        for (int i = 0; i < 1000; ++i) worker.Request();
        asked = true;
    });
    for (int i = 0; i < 5000 && !asked.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(asked.load()) << "asking waited for the running job";
    EXPECT_TRUE(worker.Pending());
    release = true;
    loop.join();
    worker.WaitIdle();
    EXPECT_FALSE(worker.Pending());
    EXPECT_EQ(runs.load(), 2) << "the requests made during the first run merge into one more";
}
