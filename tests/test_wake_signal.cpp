// The hand-over that lets a real-time thread wake a sleeping one without ever waiting itself.
#include "base/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// A wait that never returns fails the test instead of hanging it.
bool Returns(std::future<void>& done) { return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }

}  // namespace

TEST(WakeSignal, APostBeforeTheWaitIsKeptAndSeveralPostsWakeOnce) {
    WakeSignal signal;
    signal.Post();
    signal.Post();
    auto first = std::async(std::launch::async, [&] { signal.Wait(); });
    ASSERT_TRUE(Returns(first));
    // The two posts were one: the next wait sleeps until a new post.
    std::atomic<bool> woke{false};
    auto second = std::async(std::launch::async, [&] {
        signal.Wait();
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woke.load());
    signal.Post();
    ASSERT_TRUE(Returns(second));
    EXPECT_TRUE(woke.load());
}

// Many posts racing a sleeper that goes back to sleep each time: none may be lost, so the sleeper
// always sees the last one.
TEST(WakeSignal, NoPostIsLostAgainstASleeperGoingBackToSleep) {
    WakeSignal signal;
    std::atomic<int> posted{0};
    std::atomic<int> seen{0};
    constexpr int kPosts = 20000;
    auto sleeper = std::async(std::launch::async, [&] {
        while (seen.load() < kPosts) {
            signal.Wait();
            seen.store(posted.load());
        }
    });
    for (int i = 1; i <= kPosts; ++i) {
        posted.store(i);
        signal.Post();
        if (i % 1000 == 0) std::this_thread::yield();
    }
    ASSERT_TRUE(Returns(sleeper));
    EXPECT_EQ(seen.load(), kPosts);
}
