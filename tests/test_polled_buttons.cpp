// The wheel's buttons as Windows reads them: a DirectInput device object of their own, polled
// for its button state at the shared background level, here over a stand-in DirectInput device
// (the same code runs on Windows under Wine); every action reached from a button.
#include "ConfigTestSupport.h"
#include "io/PolledButtons.h"
#include "io/VirtualWheel.h"
#include "support/ButtonActionCases.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the stand-in device holds and has been told; shared with the test.
struct FakePadState {
    uint8_t buttons[kPadButtons] = {};
    bool attached = true;
    bool acquired = false;
    int created = 0;
    uint32_t coopFlags = 0;
    WindowHandle coopWindow = nullptr;
    DiResult nextPoll = di::kOk;  // returned once by the next Poll
    // A pressed button is written as 0x80, the high bit that DirectInput sets in a state byte, and
    // a released one as 0.
    void Set(uint32_t code, bool down) { buttons[code] = down ? 0x80 : 0; }
};

// The state is held through a shared_ptr, so the test can press buttons, pull the plug and read
// the flags after the pad has been handed over, and a pad created later on reopening works on the
// same state.
class FakePad final : public IButtonPad {
public:
    explicit FakePad(std::shared_ptr<FakePadState> s) : m_s(std::move(s)) {}
    DiResult SetDataFormat() override { return di::kOk; }
    DiResult SetCooperativeLevel(WindowHandle w, uint32_t flags) override {
        m_s->coopWindow = w;
        m_s->coopFlags = flags;
        return di::kOk;
    }
    DiResult Acquire() override {
        if (!m_s->attached) return di::kUnplugged;
        m_s->acquired = true;
        return di::kOk;
    }
    DiResult Unacquire() override {
        m_s->acquired = false;
        return di::kOk;
    }
    // Being unplugged outranks a queued result. A queued input loss also clears acquired, so
    // further polls answer kNotAcquired until Acquire is called again.
    DiResult Poll() override {
        if (!m_s->attached) return di::kUnplugged;
        const DiResult rc = m_s->nextPoll;
        // Cleared before any return, so a queued error is seen by one poll and the next one
        // succeeds once the pad is acquired.
        m_s->nextPoll = di::kOk;
        if (rc == di::kInputLost) m_s->acquired = false;
        if (DiFailed(rc)) return rc;
        return m_s->acquired ? di::kOk : di::kNotAcquired;
    }
    DiResult GetButtons(uint8_t (&b)[kPadButtons]) override {
        std::memcpy(b, m_s->buttons, kPadButtons);
        return di::kOk;
    }

private:
    std::shared_ptr<FakePadState> m_s;
};

const Guid kPadGuid{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Another controller is listed ahead of the wheel, and CreatePad refuses its GUID: taking the
// first entry instead of the matching one would fail to open.
class FakePadBackend final : public IButtonPadBackend {
public:
    explicit FakePadBackend(std::shared_ptr<FakePadState> s) : m_s(std::move(s)) {}
    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override {
        devices->push_back(DeviceInfo{Guid{0x0BADF00D, 0, 0, {}}, "Keyboard-ish controller"});
        if (m_s->attached) devices->push_back(DeviceInfo{kPadGuid, "Racing Wheel"});
        return di::kOk;
    }
    DiResult CreatePad(const Guid& guid, std::unique_ptr<IButtonPad>* pad) override {
        if (guid != kPadGuid || !m_s->attached) return di::kDeviceNotRegistered;
        // Counts successful creations, which lets a test tell a new device object from the old one
        // taken back.
        ++m_s->created;
        *pad = std::make_unique<FakePad>(m_s);
        return di::kOk;
    }

private:
    std::shared_ptr<FakePadState> m_s;
};

std::unique_ptr<PolledButtonSource> Source(const std::shared_ptr<FakePadState>& s, WindowHandle window = nullptr) {
    return std::make_unique<PolledButtonSource>(std::make_unique<FakePadBackend>(s), window, [](int) {});
}

// A negative count becomes the single code 0xFFFFFFFF, so a failed read can't pass for a read
// without presses, which gives an empty list.
std::vector<uint32_t> Poll(IButtonSource& source) {
    uint32_t codes[8];
    const int n = source.Read(0, codes, 8);
    if (n < 0) return {0xFFFFFFFF};
    return std::vector<uint32_t>(codes, codes + n);
}

TEST(PolledButtons, SharedBackgroundLevelAndOnlyTheGoingDownOfAButtonCounts) {
    auto s = std::make_shared<FakePadState>();
    // Its address serves as a window handle that can be recognised later; the value itself is not
    // used.
    int window = 0;
    auto source = Source(s, &window);
    s->Set(3, true);  // held while the wheel is opened: not a press
    ASSERT_TRUE(source->Open(kPadGuid));
    EXPECT_EQ(s->coopFlags, di::kCoopNonExclusive | di::kCoopBackground);
    EXPECT_EQ(s->coopWindow, &window);
    EXPECT_TRUE(s->acquired);

    struct Step {
        const char* what;
        int button;
        bool down;
        std::vector<uint32_t> pressed;
    };
    // The steps build on each other: one button changes per step and the rest keep their state, so
    // button 3 is still down when 9 is pressed and must not be reported again.
    const Step steps[] = {
        {"held since the open", 3, true, {}},
        {"released", 3, false, {}},
        {"down", 3, true, {3}},
        {"still down at the next poll", 3, true, {}},
        {"a second button beside it", 9, true, {9}},
        {"the first released", 3, false, {}},
        {"the second released", 9, false, {}},
    };
    for (const Step& st : steps) {
        s->Set(static_cast<uint32_t>(st.button), st.down);
        EXPECT_EQ(Poll(*source), st.pressed) << st.what;
    }

    // Lost (the focus moved, the game re-acquired): taken back, and reading goes on.
    s->nextPoll = di::kInputLost;
    // The result is an empty list and not the failure code, and acquired is true again straight
    // after: the loss was dealt with inside this one read.
    EXPECT_EQ(Poll(*source), std::vector<uint32_t>{});
    EXPECT_TRUE(s->acquired);
    s->Set(0, true);
    // Button 0 is a real code. The braces build a list holding one 0, not an empty one.
    EXPECT_EQ(Poll(*source), std::vector<uint32_t>{0});
}

TEST(PolledButtons, TheReaderFindsAnUnpluggedWheelAgain) {
    auto s = std::make_shared<FakePadState>();
    // The second timing value is 1000, and the steps below are laid around it: the loss is noticed
    // at 1 and the wheel is found again at 1001.
    ButtonReader reader(Source(s), ButtonReaderTiming{0, 1000});
    reader.Follow(kPadGuid);
    reader.Step(0);
    ASSERT_TRUE(reader.WheelOpen());
    s->attached = false;
    reader.Step(1);
    EXPECT_FALSE(reader.WheelOpen());
    reader.Step(900);
    s->attached = true;
    // Plugging the wheel back in changes nothing by itself; the reader notices it in a later Step.
    EXPECT_FALSE(reader.WheelOpen());
    reader.Step(1001);
    ASSERT_TRUE(reader.WheelOpen());
    // Two creations: the reader opened a new device object and did not go on with the one from
    // before the unplugging.
    EXPECT_EQ(s->created, 2);
    // A poll with nothing pressed comes before the press, so button 7 goes from up to down between
    // two polls.
    reader.Step(1002);
    s->Set(7, true);
    reader.Step(1003);
    ButtonPress p;
    ASSERT_TRUE(reader.Take(&p));
    EXPECT_EQ(p.code, 7u);
    EXPECT_EQ(p.wheel, kPadGuid);
}

TEST(ButtonWheels, ABindingBelongsToItsWheelInEveryFormOfItsIdentity) {
    const Guid moza{0x346E0002, 0x0003, 0x0000, {1, 2, 3, 4, 5, 6, 7, 8}};
    Guid olderForm = moza;
    olderForm.Data3 = 0x0111;  // the firmware version the older Linux form held
    Guid otherMode = moza;
    // 0x346E0002 becomes 0x346E0012, which must still count as the same wheel, while one changed
    // bit in Data4 makes another wheel.
    otherMode.Data1 += 0x10;  // Moza's alternate mode
    Guid otherWheel = moza;
    otherWheel.Data4[0] ^= 1;
    struct Case {
        Guid bound, pressed;
        bool same;
    };
    // The older form is tried on either side, since a binding or a press may carry it. Two zero
    // GUIDs don't match: no wheel is not a wheel.
    for (const Case& c : {Case{moza, moza, true}, Case{olderForm, moza, true}, Case{moza, olderForm, true},
                          Case{moza, otherMode, true}, Case{moza, otherWheel, false}, Case{Guid{}, Guid{}, false}})
        EXPECT_EQ(SameWheel(c.bound, c.pressed), c.same) << GuidToString(c.bound) << " " << GuidToString(c.pressed);

    // The virtual wheel has no buttons to look for; no wheel chosen, none either.
    EXPECT_TRUE(WheelForButtons(GuidToString(kVirtualWheelGuid)).IsZero());
    EXPECT_TRUE(WheelForButtons("").IsZero());
    EXPECT_EQ(WheelForButtons(GuidToString(moza)), moza);
}

class FakePadButtons final : public ButtonTransport {
public:
    FakePadButtons() : m_state(std::make_shared<FakePadState>()), m_reader(Source(m_state), ButtonReaderTiming{0, 0}) {
        // Follow names the wheel and the first Step opens it, here before any button is down, so
        // the first Down counts as a press.
        m_reader.Follow(kPadGuid);
        m_reader.Step(0);
    }
    Guid Wheel() const override { return kPadGuid; }
    uint32_t Code(int n) const override { return 10 + static_cast<uint32_t>(n); }
    void Down(uint32_t code) override { Poll(code, true); }
    // Same as Down, because a polled device reports state: the byte stays 0x80 and the extra poll
    // sees no new press.
    void Hold(uint32_t code) override { Poll(code, true); }
    void Up(uint32_t code) override { Poll(code, false); }
    ButtonReader& Reader() override { return m_reader; }

private:
    // The state is changed first and then polled with a time one higher than before, so the change
    // is taken in by the time the call returns.
    void Poll(uint32_t code, bool down) {
        m_state->Set(code, down);
        m_reader.Step(++m_now);
    }
    // Must stay declared above m_reader: members are initialised in declaration order, and the
    // reader's source is built from this pointer.
    std::shared_ptr<FakePadState> m_state;
    ButtonReader m_reader;
    uint64_t m_now = 0;
};

class PolledButtonActions : public config_test::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        config.LoadPresets();
        // Drops the bindings left by the set-up, so an action reached in the test comes from a
        // binding made during it.
        config.button_bindings.ClearAll();
    }
};

TEST_F(PolledButtonActions, EveryActionIsReachedFromTheDevicesButtonState) {
    FakePadButtons wheel;
    ButtonActionRig rig(wheel, config);
    CheckEveryAction(rig);
}

}  // namespace
