#include "FakeGame.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct LockPair {
    explicit LockPair(const std::string& suffix) : dataName("lock_data" + suffix), eventName("lock_event" + suffix) {
        EXPECT_TRUE(a.Open(dataName, eventName));
        EXPECT_TRUE(b.Open(dataName, eventName));  // a second process's view of the same lock
    }
    ~LockPair() {
        a.Release();
        b.Release();
        NamedMapping::Unlink(dataName);
        NamedEvent::Unlink(eventName);
    }
    std::string dataName, eventName;
    SharedMemoryLock a, b;
};

TEST(GameLock, CreatedZeroedExistingWordsKept) {
    const std::string suffix = UniqueSuffix("words");
    LockPair p(suffix);
    ASSERT_TRUE(p.a.valid);
    EXPECT_EQ(p.a.data->mBusy, 0);
    EXPECT_EQ(p.a.data->mWaiters, 0);
    p.a.data->mWaiters = 2;
    p.a.data->mBusy = 1;
    SharedMemoryLock c;
    ASSERT_TRUE(c.Open(p.dataName, p.eventName));
    EXPECT_EQ(c.data->mWaiters, 2);  // opened, not reset
    EXPECT_EQ(c.data->mBusy, 1);

    SharedMemoryLock moved = std::move(c);
    EXPECT_TRUE(moved.valid);
    EXPECT_FALSE(c.valid);  // a moved-from lock owns nothing
    EXPECT_EQ(c.data, nullptr);
}

TEST(GameLock, LockDataNotYetSizedByItsCreatorIsGrownNotFaulted) {
    const std::string name = "lock_data" + UniqueSuffix("unsized");
    const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);  // 0 bytes so far
    ASSERT_GE(fd, 0);
    NamedMapping m;
    bool created = true;
    ASSERT_EQ(m.CreateOrOpen(name, sizeof(LockData), &created), NamedMapping::Result::Ok);
    EXPECT_FALSE(created);
    EXPECT_EQ(static_cast<LockData*>(m.Data())->mBusy, 0);  // readable: no SIGBUS
    ::close(fd);
    m.Close();
    NamedMapping::Unlink(name);
}

TEST(GameLock, WaiterWakesWhenTheHolderReleases) {
    LockPair p(UniqueSuffix("wake"));
    ASSERT_TRUE(AcquireGameLock(*p.a.data, p.a.event));  // the "game" holds the lock
    std::atomic<bool> got{false};
    std::thread reader([&] { got = AcquireGameLock(*p.b.data, p.b.event, 2000); });
    // Wait until the reader has given up spinning and registered as a waiter.
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (std::atomic_ref<int32_t>(p.a.data->mWaiters).load() == 0 && Clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(p.a.data->mWaiters, 1);
    ReleaseGameLock(*p.a.data, p.a.event);
    reader.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(p.a.data->mBusy, 1);  // now held by the reader
    EXPECT_EQ(p.a.data->mWaiters, 0);
    ReleaseGameLock(*p.b.data, p.b.event);
    EXPECT_EQ(p.a.data->mBusy, 0);
}

TEST(GameLock, GivesUpWithinTheBoundWhenTheHolderNeverReleases) {
    LockPair p(UniqueSuffix("bound"));
    ASSERT_TRUE(AcquireGameLock(*p.a.data, p.a.event));
    // Another reader's releases keep signalling the event, yet the wait stays bounded.
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        while (!stop) {
            p.a.event.Signal();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    EXPECT_FALSE(AcquireGameLock(*p.b.data, p.b.event, 50));
    const auto waited = Clock::now() - start;
    stop = true;
    noise.join();
    EXPECT_GE(waited, std::chrono::milliseconds(45));
    EXPECT_LT(waited, std::chrono::milliseconds(500));  // generous: a loaded machine, not a timing test
    EXPECT_EQ(p.a.data->mWaiters, 0);
    EXPECT_EQ(p.a.data->mBusy, 1);  // the holder keeps it
}

TEST(GameLock, ReleaseSignalsOnlyWhenSomeoneWaits) {
    LockPair p(UniqueSuffix("signal"));
    ASSERT_TRUE(AcquireGameLock(*p.a.data, p.a.event));
    ReleaseGameLock(*p.a.data, p.a.event);
    EXPECT_EQ(p.b.event.Wait(1), NamedEvent::WaitResult::TimedOut);  // nobody waited: no signal
    p.a.data->mWaiters = 1;
    ASSERT_TRUE(AcquireGameLock(*p.a.data, p.a.event));
    ReleaseGameLock(*p.a.data, p.a.event);
    ReleaseGameLock(*p.a.data, p.a.event);  // an auto-reset event banks one wake-up, not two
    EXPECT_EQ(p.b.event.Wait(1), NamedEvent::WaitResult::Signaled);
    EXPECT_EQ(p.b.event.Wait(1), NamedEvent::WaitResult::TimedOut);
}

}  // namespace
