// The window-to-loop hand-over of settings: the reader gets the newest record whole, keeps it
// unchanged while the writer goes on, and nothing when nothing new came.
#include "base/SettingsMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Checks the hand-over with records whose 32 numbers all carry the same value, so a mix of two
// writes shows up as a mismatch. Numbered builds such a record, and Whole compares the other
// numbers with the first. One test steps through the hand-over on a single thread; the other runs
// a writer and a reader at the same time.
struct Record {
    uint64_t a = 0;
    uint64_t fill[30] = {};
    uint64_t b = 0;
};

Record Numbered(uint64_t n) {
    Record r;
    r.a = r.b = n;
    for (uint64_t& f : r.fill) f = n;
    return r;
}

bool Whole(const Record& r) {
    for (uint64_t f : r.fill)
        if (f != r.a) return false;
    return r.a == r.b;
}

}  // namespace

TEST(SettingsMailbox, ReaderGetsTheNewestOnceAndKeepsItWhileTheWriterGoesOn) {
    SettingsMailbox<Record> box;
    EXPECT_EQ(box.TakeNewest(), nullptr) << "nothing published yet";
    box.Publish(Numbered(1));
    box.Publish(Numbered(2));
    const Record* held = box.TakeNewest();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->a, 2u) << "the newest, not the first";
    EXPECT_EQ(box.TakeNewest(), nullptr) << "taken already";
    for (uint64_t n = 3; n < 10; ++n) box.Publish(Numbered(n));
    EXPECT_EQ(held->a, 2u) << "the writer wrote into the reader's record";
    EXPECT_TRUE(Whole(*held));
    EXPECT_EQ(box.TakeNewest()->a, 9u);
}

TEST(SettingsMailbox, RecordsCrossThreadsWholeAndInOrder) {
    SettingsMailbox<Record> box;
    constexpr uint64_t kLast = 200000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint64_t n = 1; n <= kLast; ++n) box.Publish(Numbered(n));
        done = true;
    });
    uint64_t last = 0;
    bool torn = false, backwards = false;
    // Both conditions are needed: the flag can be set before the reader has taken the last record,
    // so the loop goes on until that one arrives.
    while (!done.load() || last != kLast) {
        if (const Record* r = box.TakeNewest()) {
            torn |= !Whole(*r);
            // Equal counts as backwards, so a record given out twice fails; skipped numbers are
            // fine.
            backwards |= r->a <= last;
            last = r->a;
        }
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(last, kLast);
}
