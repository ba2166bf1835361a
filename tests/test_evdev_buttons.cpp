// The wheel's buttons on Linux: key events of the wheel's node, read on a read-only file of
// their own that is never grabbed, through the stand-in kernel; the reader follows the wheel
// through an unplug and a change of wheel; every action reached from a button.
#include "ConfigTestSupport.h"
#include "fakes/FakeInputKernel.h"
#include "io/EvdevBackend.h"
#include "io/EvdevButtons.h"
#include "support/ButtonActionCases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

const std::string kNode = "/dev/input/event5";

FakeInputDevice WheelDevice(const std::string& uniq) {
    FakeInputDevice d;
    d.uniq = uniq;
    return d;
}

// The identity comes from the bus, vendor, product and uniq, and the node path plays no part. A
// wheel plugged back in under another node therefore keeps its Guid, while "w1" and "w2" differ
// because their uniq differs.
Guid GuidOf(const FakeInputDevice& d) { return EvdevGuid(d.id.bustype, d.id.vendor, d.id.product, d.uniq, 0); }

// Takes at most 16 codes in one call. A failed read becomes a list holding 0xFFFFFFFF, so it can't
// pass for the empty list that means nothing was pressed.
std::vector<uint32_t> ReadAll(IButtonSource& source) {
    uint32_t codes[16];
    const int n = source.Read(0, codes, 16);
    if (n < 0) return {0xFFFFFFFF};
    return std::vector<uint32_t>(codes, codes + n);
}

TEST(EvdevButtons, OnlyTheGoingDownOfAKeyCountsAndTheWheelIsNeitherGrabbedNorWritten) {
    auto kernel = std::make_shared<FakeInputKernel>();
    const std::shared_ptr<FakeInputDevice> device = kernel->Plug(kNode, WheelDevice("w1"));
    EvdevButtonSource source(kernel);
    ASSERT_TRUE(source.Open(GuidOf(WheelDevice("w1"))));
    EXPECT_EQ(kernel->OpenFilesOf(kNode, O_RDONLY), 1);
    EXPECT_EQ(kernel->OpenFilesOf(kNode, O_RDWR), 0);
    // Nothing grabbed: the game can still take the wheel for itself, and gets every event.
    EXPECT_EQ(device->grabFd, -1);
    const int game = kernel->GrabByOther(kNode);
    ASSERT_GE(game, 0);
    EXPECT_EQ(device->grabFd, game);
    // A Linux grab gives the events to its holder alone, so this file is closed before the cases
    // below emit theirs.
    kernel->Close(game);

    struct Case {
        const char* what;
        uint16_t type, code;
        int32_t value;
        std::vector<uint32_t> pressed;
    };
    // In a key event the value 1 is down, 2 is auto-repeat and 0 is release. The axis case also
    // carries the value 1, so it fails if the source looks at the value without checking the event
    // type.
    const Case cases[] = {
        {"down", EV_KEY, BTN_TRIGGER, 1, {BTN_TRIGGER}},
        {"auto-repeat", EV_KEY, BTN_TRIGGER, 2, {}},
        {"release", EV_KEY, BTN_TRIGGER, 0, {}},
        {"a steering axis", EV_ABS, ABS_X, 1, {}},
        {"a high button", EV_KEY, BTN_TRIGGER_HAPPY3, 1, {BTN_TRIGGER_HAPPY3}},
    };
    for (const Case& c : cases) {
        // Each event is read before the next is sent, so a code that shouldn't count shows up
        // under its own case.
        kernel->Emit(kNode, c.type, c.code, c.value);
        EXPECT_EQ(ReadAll(source), c.pressed) << c.what;
    }

    // After the kernel's queue overflowed, nothing up to the next report counts.
    for (size_t i = 0; i < FakeInputKernel::kEventQueueMax; ++i) kernel->Emit(kNode, EV_ABS, ABS_X, 1, false);
    // This press arrives when the queue is already full, so it is lost with the overflow. BTN_TOP
    // comes after the report that ends the discarded stretch and is the only code expected.
    kernel->Emit(kNode, EV_KEY, BTN_THUMB, 1);
    kernel->Press(kNode, BTN_TOP);
    EXPECT_EQ(ReadAll(source), std::vector<uint32_t>{BTN_TOP});

    EXPECT_EQ(ButtonName(BTN_TRIGGER), "Button 1");
    // BTN_TRIGGER starts a run of 16 codes, named Button 1 to 16. The BTN_TRIGGER_HAPPY codes
    // carry on from 17, which makes the third of them Button 19.
    EXPECT_EQ(ButtonName(BTN_TRIGGER_HAPPY3), "Button 19");
}

TEST(EvdevButtons, TheReaderFindsTheWheelAgainAfterAnUnplugAndFollowsAChangeOfWheel) {
    auto kernel = std::make_shared<FakeInputKernel>();
    kernel->Plug(kNode, WheelDevice("w1"));
    kernel->Plug("/dev/input/event7", WheelDevice("w2"));
    const Guid first = GuidOf(WheelDevice("w1"));
    const Guid second = GuidOf(WheelDevice("w2"));
    // The second timing value is the wait before a retry, here 1000 ms. Time is passed to Step by
    // hand, so the test needs neither a thread nor real waiting.
    ButtonReader reader(std::make_unique<EvdevButtonSource>(kernel), ButtonReaderTiming{0, 1000});
    ButtonPress p;

    reader.Follow(first);
    reader.Step(0);
    ASSERT_TRUE(reader.WheelOpen());
    kernel->Press(kNode, BTN_TRIGGER);
    reader.Step(1);
    ASSERT_TRUE(reader.Take(&p));
    EXPECT_EQ(p.code, static_cast<uint32_t>(BTN_TRIGGER));
    EXPECT_EQ(p.wheel, first);

    // Unplugged, then back under another node: found again once the retry is due.
    kernel->Unplug(kNode);
    // This step notices the loss at time 2, which puts the next attempt at 2 + 1000 = 1002.
    reader.Step(2);
    EXPECT_FALSE(reader.WheelOpen());
    kernel->Plug("/dev/input/event9", WheelDevice("w1"));
    // The wheel is already back under its new node, but the retry isn't due yet, so the reader
    // stays closed.
    reader.Step(500);
    EXPECT_FALSE(reader.WheelOpen());
    reader.Step(1002);
    ASSERT_TRUE(reader.WheelOpen());
    kernel->Press("/dev/input/event9", BTN_THUMB);
    reader.Step(1003);
    ASSERT_TRUE(reader.Take(&p));
    EXPECT_EQ(p.code, static_cast<uint32_t>(BTN_THUMB));

    // Another wheel chosen: its buttons from the next turn on, the first wheel's file closed.
    reader.Follow(second);
    // Follow takes effect in the next Step, which closes the old file and opens the new wheel
    // without waiting out the retry time.
    reader.Step(1004);
    EXPECT_EQ(kernel->OpenFilesOf("/dev/input/event9", O_RDONLY), 0);
    kernel->Press("/dev/input/event9", BTN_TRIGGER);
    kernel->Press("/dev/input/event7", BTN_THUMB2);
    reader.Step(1005);
    ASSERT_TRUE(reader.Take(&p));
    EXPECT_EQ(p.code, static_cast<uint32_t>(BTN_THUMB2));
    EXPECT_EQ(p.wheel, second);
    // Only one press was queued: the trigger pressed on the first wheel must not show up as a
    // second.
    EXPECT_FALSE(reader.Take(&p));

    // No wheel: nothing open.
    reader.Follow(Guid{});
    reader.Step(1006);
    EXPECT_EQ(kernel->OpenFileCount(), 0);
}

// The stand-in kernel for a reader on its own thread: one call at a time, and a wait that
// sleeps a little instead of returning at once.
class LockedKernel final : public IEvdevSys {
public:
    explicit LockedKernel(std::shared_ptr<FakeInputKernel> k) : m_k(std::move(k)) {}
    // Public because the test presses keys directly on the wrapped kernel and must hold the same
    // lock to keep the reader's thread out meanwhile. The mutex isn't recursive, so whoever holds
    // it must not call this class's methods.
    std::mutex mutex;
    template <class F>
    auto Locked(F f) -> decltype(f()) {
        std::lock_guard<std::mutex> lock(mutex);
        return f();
    }
    std::vector<std::string> ListEventNodes() override {
        return Locked([&] { return m_k->ListEventNodes(); });
    }
    int Open(const std::string& p, int f) override {
        return Locked([&] { return m_k->Open(p, f); });
    }
    int Close(int fd) override {
        return Locked([&] { return m_k->Close(fd); });
    }
    int Ioctl(int fd, unsigned long r, void* a) override {
        return Locked([&] { return m_k->Ioctl(fd, r, a); });
    }
    ssize_t Write(int fd, const void* d, size_t n) override {
        return Locked([&] { return m_k->Write(fd, d, n); });
    }
    ssize_t Read(int fd, void* d, size_t n) override {
        return Locked([&] { return m_k->Read(fd, d, n); });
    }
    int WaitReadable(int fd, int timeoutMs) override {
        const int r = Locked([&] { return m_k->WaitReadable(fd, timeoutMs); });
        // Sleeps after the lock is released; sleeping inside it would keep the test's thread from
        // pressing keys.
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return r;
    }
    bool ReadText(const std::string& p, size_t m, std::string* t) override {
        return Locked([&] { return m_k->ReadText(p, m, t); });
    }
    std::string LinkName(const std::string& p) override {
        return Locked([&] { return m_k->LinkName(p); });
    }

private:
    std::shared_ptr<FakeInputKernel> m_k;
};

TEST(EvdevButtons, APressCrossesFromTheButtonThreadToTheMainThread) {
    auto kernel = std::make_shared<FakeInputKernel>();
    kernel->Plug(kNode, WheelDevice("w1"));
    auto locked = std::make_shared<LockedKernel>(kernel);
    ButtonReader reader(std::make_unique<EvdevButtonSource>(locked), ButtonReaderTiming{5, 10});
    reader.Follow(GuidOf(WheelDevice("w1")));
    reader.Start();
    ButtonPress p;
    bool got = false;
    // Presses until one arrives: the thread may not have opened the wheel yet.
    for (int i = 0; i < 2000 && !got; ++i) {
        {
            std::lock_guard<std::mutex> lock(locked->mutex);
            kernel->Press(kNode, BTN_BASE);
        }
        // Outside the locked block, so the reader's thread can get at the kernel. With 2000 rounds
        // of 5 ms, the test gives up after about 10 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        got = reader.Take(&p);
    }
    // Stopped before the checks, because OpenFileCount is then called without the lock. The count
    // of 0 also shows that stopping closes the wheel's file.
    reader.Stop();
    ASSERT_TRUE(got);
    EXPECT_EQ(p.code, static_cast<uint32_t>(BTN_BASE));
    EXPECT_EQ(kernel->OpenFileCount(), 0);
}

class FakeKernelButtons final : public ButtonTransport {
public:
    FakeKernelButtons() : m_kernel(std::make_shared<FakeInputKernel>()) {
        m_kernel->Plug(kNode, WheelDevice("rim"));
        m_reader = std::make_unique<ButtonReader>(std::make_unique<EvdevButtonSource>(m_kernel),
                                                  ButtonReaderTiming{0, 0});
        m_reader->Follow(Wheel());
        m_reader->Step(0);  // opens the wheel: what it sends from now on is read
    }
    Guid Wheel() const override { return GuidOf(WheelDevice("rim")); }
    // Counts from zero: Code(0) is BTN_TRIGGER_HAPPY1, which is shown as Button 17.
    uint32_t Code(int n) const override { return BTN_TRIGGER_HAPPY1 + static_cast<uint32_t>(n); }
    void Down(uint32_t code) override { Send(code, 1); }
    void Hold(uint32_t code) override { Send(code, 2); }
    void Up(uint32_t code) override { Send(code, 0); }
    ButtonReader& Reader() override { return *m_reader; }

private:
    // Emits one key event and steps the reader at once, so the event has been handled when Down,
    // Hold or Up returns. The time grows by 1 with each call, following on from the constructor's
    // step at 0.
    void Send(uint32_t code, int32_t value) {
        m_kernel->Emit(kNode, EV_KEY, static_cast<uint16_t>(code), value);
        m_reader->Step(++m_now);
    }
    std::shared_ptr<FakeInputKernel> m_kernel;
    std::unique_ptr<ButtonReader> m_reader;
    uint64_t m_now = 0;
};

class EvdevButtonActions : public config_test::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        config.LoadPresets();
        // Starts with no bindings, so a preset's binding can't make an action look reached.
        config.button_bindings.ClearAll();
    }
};

TEST_F(EvdevButtonActions, EveryActionIsReachedFromTheWheelsKeyEvents) {
    // Declared before the rig, which is handed this object by reference, so that it is destroyed
    // after it.
    FakeKernelButtons wheel;
    ButtonActionRig rig(wheel, config);
    CheckEveryAction(rig);
    EXPECT_NE(Messages().find("[Buttons] Button 17 bound to: Master gain +5 %"), std::string::npos);
}

}  // namespace
