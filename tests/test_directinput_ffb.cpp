// DirectInputFFB's own logic against the virtual wheel, with a hand-moved tick clock.
#include "io/DeviceDirectory.h"
#include "io/DiResult.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"
#include "io/WheelModeText.h"
#include "logging/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Op = VirtualWheel::Op;

namespace {

// Selection logs this line once the effect exists, even when acquiring the wheel was refused, so
// finding it does not prove that the wheel is acquired.
constexpr const char* kSuccessLine = "[DI] SUCCESS: Physical Device fully initialized and FFB Effect created.";
constexpr const char* kVirtualGuidText = "{52494D54-5649-5254-5748-45454C000001}";

// Counts lines containing `needle`.
int CountLines(const std::vector<std::string>& lines, const std::string& needle) {
    // The match is a plain substring search, so a prefix such as "[DI ERROR]" counts every line of
    // that kind, and a line holding the needle twice still counts once.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// Gives each test its own log file, a fresh virtual wheel and a DirectInputFFB driven by a clock
// that moves only when the test moves it. Tests act through ffb, then check the outcome on two
// sides: what the wheel received and what the log says.
class DirectInputFFBTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory; tests within one process reuse the path, which TearDown empties in between.
        dir = fs::temp_directory_path() / ("rimtor_di_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name() + ".log";
        // Names of parameterised tests contain slashes, which would otherwise be taken as
        // directory separators in the log path.
        std::replace(name.begin(), name.end(), '/', '_');
        Logger::Instance().Init(name, dir.string(), false);
        wheel = std::make_shared<VirtualWheel>();
        // The directory gets no hardware backend, so the virtual wheel is the only device listed.
        // The lambda holds its own shared pointer to the wheel, and the fixture keeps another to
        // inspect it, even after ffb has closed it.
        ffb = std::make_unique<DirectInputFFB>([w = wheel] { return std::make_unique<DeviceDirectory>(nullptr, w); },
                                               clock, wheel);
    }
    void TearDown() override {
        // Destroyed first, while the logger is still open and the log directory still exists, so
        // anything logged during release has somewhere to go.
        ffb.reset();
        Logger::Instance().Close();
        fs::remove_all(dir);
    }

    // Log lines without their time stamps.
    std::vector<std::string> Lines() {
        // The file is read again on each call while the logger still has it open, so the tests
        // rely on a line being in the file as soon as the call that logged it has returned.
        std::ifstream in(Logger::Instance().Path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // A stamp is a bracket, eight characters, a bracket and a space, 11 in all:
            // "[12:34:56] [DI] Initialized." becomes "[DI] Initialized.". A line holding only a
            // stamp becomes empty, and lines without one, such as the continuation lines of a
            // longer entry, stay whole.
            lines.push_back(line.size() >= 11 && line[0] == '[' && line[9] == ']' ? line.substr(11) : line);
        }
        return lines;
    }
    // Lines logged after the mark.
    std::vector<std::string> LinesSince(size_t mark) {
        auto all = Lines();
        // The mark is capped at the number of lines, so a log shorter than the mark gives an empty
        // result instead of an iterator past the end.
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())),
                                        all.end());
    }

    bool SelectVirtual() {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function returning bool. Callers wrap the result in ASSERT_TRUE themselves.
        EXPECT_TRUE(ffb->Init(nullptr));
        return ffb->SelectDevice(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName});
    }

    fs::path dir;
    // The error and recovery stamps start at zero, so the clock starts far beyond the one and two
    // second limits; otherwise the first failure in a test would be throttled. Declared before
    // ffb, it also outlives it.
    ManualTickClock clock{100000};
    std::shared_ptr<VirtualWheel> wheel;
    std::unique_ptr<DirectInputFFB> ffb;
};

TEST_F(DirectInputFFBTest, ForcesAreClampedAndTruncatedToTenThousandths) {
    ASSERT_TRUE(SelectVirtual());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double force;
        int32_t sent;
    } cases[] = {
        {1.7, 10000},    {-3.0, -10000},    {0.000009, 0},   {-0.000009, 0}, {nan, 0},    {inf, 0},     {-inf, 0},
        {0.12345, 1234}, {-0.12345, -1234}, {0.99999, 9999}, {0.00001, 0},   {0.0002, 2}, {1.0, 10000},
    };
    for (const Case& c : cases) {
        // The value sent here differs from the result of every case, so the filter for unchanged
        // magnitudes cannot swallow the update under test, not even one that sends 0.
        ASSERT_TRUE(ffb->UpdateForce(0.5555)) << "priming before " << c.force;
        EXPECT_TRUE(ffb->UpdateForce(c.force)) << c.force;
        EXPECT_EQ(wheel->LastMagnitude(), c.sent) << c.force;
    }
}

TEST_F(DirectInputFFBTest, OnlyChangedMagnitudesReachTheWheel) {
    EXPECT_FALSE(ffb->UpdateForce(0.5)) << "no device: nothing to send";
    ASSERT_TRUE(SelectVirtual());

    // The first update is always sent, even a zero one.
    EXPECT_TRUE(ffb->UpdateForce(0.0));
    EXPECT_FALSE(ffb->UpdateForce(0.0));
    EXPECT_FALSE(ffb->UpdateForce(0.000001)) << "same magnitude after quantisation";
    EXPECT_TRUE(ffb->UpdateForce(0.5));
    EXPECT_FALSE(ffb->UpdateForce(0.5));
    EXPECT_FALSE(ffb->UpdateForce(0.50004)) << "same 1/10000 step";
    EXPECT_TRUE(ffb->UpdateForce(0.5001));
    EXPECT_EQ(wheel->RecentMagnitudes(), (std::vector<int32_t>{0, 5000, 5001}));

    // The filter spans an unbind and a new selection.
    ffb->ReleaseDevice();
    // The 0.25 offered without a device must not be remembered as sent. After the new selection
    // 0.5001 still counts as unchanged, which shows that the last magnitude really delivered,
    // 5001, is what the filter keeps.
    EXPECT_FALSE(ffb->IsActive());
    EXPECT_FALSE(ffb->UpdateForce(0.25));
    ASSERT_TRUE(ffb->SelectDevice(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName}));
    EXPECT_FALSE(ffb->UpdateForce(0.5001));
    EXPECT_TRUE(ffb->UpdateForce(-0.5));
    EXPECT_EQ(wheel->LastMagnitude(), -5000);
    // The four are 0, 5000, 5001 and -5000. The zero magnitude that the effect is created with on
    // selection is not counted as an update.
    EXPECT_EQ(wheel->MagnitudeCount(), 4u);
}

// A wheel whose driver says nothing (the virtual wheel, DirectInput) gets every change at 1 kHz;
// the wheel_update_rate setting paces any wheel, and its newest value always arrives.
TEST_F(DirectInputFFBTest, TheUpdateRateSettingPacesTheWheelWithoutLosingTheLastValue) {
    ASSERT_TRUE(SelectVirtual());
    EXPECT_EQ(ffb->UpdateRate(), 1000);
    ffb->UseWheelSettings(250, false);
    EXPECT_EQ(ffb->UpdateRate(), 250);
    EXPECT_NE(ffb->WheelLine().find("Virtual Wheel (no hardware): updates at 250/s"), std::string::npos);
    int sent = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        clock.Advance(1);
        // The magnitudes run from 1000 to 1999 in steps of about one, so the change filter holds
        // almost nothing back and the pacing alone decides. At 250 per second one tick in four
        // sends, about 250 in 1000 ms; the checks allow one either way for where the period
        // starts.
        sent += ffb->UpdateForce(0.1 + ms * 0.0001) ? 1 : 0;  // a new magnitude every tick
    }
    EXPECT_GE(sent, 249);
    EXPECT_LE(sent, 251);
    clock.Advance(1);
    ffb->UpdateForce(0.9);  // the last change, right after a send or not
    // Four ticks are one full period at 250 per second. The force no longer changes, so a value
    // held back by the pacing must go out on one of these repeated calls, which is why callers
    // have to keep calling with an unchanged force.
    for (int ms = 0; ms < 4; ++ms) {
        clock.Advance(1);
        ffb->UpdateForce(0.9);
    }
    EXPECT_EQ(wheel->LastMagnitude(), 9000) << "within one period";
    // Zero removes the limit set above and returns to the wheel's own rate.
    ffb->UseWheelSettings(0, false);
    EXPECT_EQ(ffb->UpdateRate(), 1000);
}

TEST_F(DirectInputFFBTest, SuccessfulSelectionTakesTheWheelExclusivelyWithAnEndlessConstantForce) {
    ASSERT_TRUE(ffb->Init(nullptr));
    const auto devices = ffb->EnumerateDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "Virtual Wheel (no hardware)");
    EXPECT_EQ(DirectInputFFB::GuidToString(devices[0].guid), kVirtualGuidText);

    ASSERT_TRUE(ffb->SelectDevice(devices[0]));
    EXPECT_TRUE(ffb->IsActive());
    EXPECT_TRUE(ffb->IsExclusive());
    EXPECT_TRUE(wheel->IsAcquired());
    EXPECT_TRUE(wheel->IsPlaying());
    // In DirectInput's numbering this is exclusive (1) plus background (8), so the wheel stays
    // held while another window, such as the game, has the focus.
    EXPECT_EQ(wheel->CooperativeFlags(), 9u);

    const ConstantForceParams p = wheel->LastEffectParams();
    // Object offsets (0x2) plus Cartesian direction (0x10). With the infinite duration and no
    // trigger button below, the effect is started once and from then on only its magnitude
    // changes.
    EXPECT_EQ(p.flags, 0x12u);
    EXPECT_EQ(p.duration, 0xFFFFFFFFu);
    EXPECT_EQ(p.gain, 10000u);
    EXPECT_EQ(p.triggerButton, 0xFFFFFFFFu);
    EXPECT_EQ(p.axisOffset, 0u);
    EXPECT_EQ(p.magnitude, 0);

    // Only the end of the log is compared, so whatever was written before Init does not matter.
    // The release line appears although no wheel was held, because each selection starts with a
    // release.
    const std::vector<std::string> expected = {
        "[DI] Initialized.",
        "[DI] Device released by user.",
        "[DI] Attempting to create device...",
        "[DI] Setting Data Format...",
        "[DI] Attempting to set Cooperative Level (Exclusive | Background)...",
        "[DI] Cooperative Level set to EXCLUSIVE.",
        "[DI] Acquiring device...",
        "[DI] Device Acquired in EXCLUSIVE mode.",
        kSuccessLine,
        "[Wheel] Virtual Wheel (no hardware): updates at 1000/s",
    };
    auto lines = Lines();
    ASSERT_GE(lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
              expected);

    // The device list is a copy and outlives the interface, but after Shutdown an entry of it can
    // no longer be selected.
    ffb->Shutdown();
    EXPECT_FALSE(ffb->IsActive());
    EXPECT_FALSE(wheel->IsOpen());
    EXPECT_TRUE(ffb->EnumerateDevices().empty());
    EXPECT_FALSE(ffb->SelectDevice(devices[0]));
}

TEST_F(DirectInputFFBTest, SelectionFailuresAreReportedAndLeaveTheRightState) {
    // Selected and exclusive are separate answers. A refused acquire still counts as selected,
    // since recovery can acquire the wheel later, while a refused effect leaves nothing active
    // although the exclusive level had already been granted.
    struct Case {
        const char* what;
        Op op;
        DiResult code;
        bool selected;
        bool exclusive;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"device refused", Op::CreateDevice, di::kDeviceNotRegistered, false, false, {"[DI] Failed to create device."}},
        {"format refused", Op::SetDataFormat, di::kInvalidParam, false, false, {"[DI] Failed to set data format."}},
        {"exclusive refused",
         Op::CooperativeExclusive,
         di::kAccessDenied,
         true,
         false,
         {"[DI] Exclusive mode failed (Error: 0x80070005). Retrying in Non-Exclusive mode...",
          "[DI] Cooperative Level set to NON-EXCLUSIVE.", "[DI] Device Acquired in NON-EXCLUSIVE mode.", kSuccessLine}},
        {"acquire refused",
         Op::Acquire,
         di::kAccessDenied,
         true,
         true,
         {"[DI] Failed to acquire device.", kSuccessLine}},
        {"effect refused",
         Op::CreateEffect,
         di::kDeviceFull,
         false,
         true,
         {"[DI] Failed to create Constant Force effect."}},
    };
    ASSERT_TRUE(ffb->Init(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failure set without a count lasts until cleared, so without this the refusal of the
        // previous case would stop the next one too early.
        wheel->ClearFailures();
        wheel->Fail(c.op, c.code);
        const size_t mark = Lines().size();
        EXPECT_EQ(ffb->SelectDevice(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName}), c.selected);
        EXPECT_EQ(ffb->IsActive(), c.selected);
        EXPECT_EQ(ffb->IsExclusive(), c.exclusive);
        const auto lines = LinesSince(mark);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "[DI] Device released by user.") << "every selection releases first";
        for (const std::string& l : c.lines) EXPECT_EQ(CountLines(lines, l), 1) << l;
        if (!c.selected) {
            EXPECT_EQ(CountLines(lines, kSuccessLine), 0);
        }
        ffb->ReleaseDevice();
    }

    // Both cooperative levels refused.
    wheel->ClearFailures();
    wheel->Fail(Op::CooperativeExclusive, di::kAccessDenied);
    wheel->Fail(Op::CooperativeShared, di::kInvalidParam);
    const size_t mark = Lines().size();
    EXPECT_FALSE(ffb->SelectDevice(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName}));
    EXPECT_EQ(CountLines(LinesSince(mark), "[DI] Failed to set cooperative level (Non-Exclusive failed too)."), 1);
    EXPECT_FALSE(ffb->IsActive());
}

TEST_F(DirectInputFFBTest, AWheelNotAcquiredAtSelectionStartsWorkingAfterRecovery) {
    // The count of 1 makes only the acquire during selection fail; the one made by recovery
    // succeeds.
    wheel->Fail(Op::Acquire, di::kAccessDenied, 1);
    ASSERT_TRUE(SelectVirtual());
    EXPECT_FALSE(wheel->IsAcquired());

    EXPECT_TRUE(ffb->UpdateForce(0.3)) << "a failed hand-over still counts as sent";
    // Recovery runs apart from the force call, so the wheel and the log are checked only after it
    // has finished. The count of one below is the re-sent magnitude; the refused one is not
    // counted.
    ffb->WaitForRecovery();
    EXPECT_EQ(wheel->MagnitudeCount(), 1u) << "recovery re-acquired and re-sent";
    EXPECT_TRUE(wheel->IsAcquired());
    EXPECT_TRUE(wheel->IsPlaying());
    EXPECT_EQ(wheel->LastMagnitude(), 3000);
    EXPECT_EQ(CountLines(Lines(), "[DI RECOVERY] Device re-acquired successfully. FFB motor restarted."), 1);
}

TEST_F(DirectInputFFBTest, UpdateFailuresAreReportedOncePerSecondAndRecoveredEveryTwo) {
    ASSERT_TRUE(SelectVirtual());
    wheel->Fail(Op::SetMagnitude, di::kInputLost);
    // Selection has already acquired the wheel once, so recovery attempts are counted from here.
    // Only SetMagnitude fails in this test: each re-acquire works and the next update fails again.
    const int acquiresAtStart = wheel->CallCount(Op::Acquire);
    const size_t mark = Lines().size();

    double force = 0.1;
    auto tickAt = [&](uint32_t t) {
        clock.Set(t);
        // The force swings between about -0.099 and 0.1, so it always differs from the previous
        // one and is never dropped as unchanged.
        force = -force + 0.001;  // always a new magnitude
        EXPECT_TRUE(ffb->UpdateForce(force));
        ffb->WaitForRecovery();
    };
    // Both limits need strictly more than their interval. At 101000 exactly 1000 ms have passed
    // and nothing is reported; at 101001 it is. Likewise 102000 is 2000 ms after the first attempt
    // and too early, 102001 is not. The report at 102500 counts from 101001, the last one made,
    // not from the last failure.
    struct Step {
        uint32_t at;
        int reports;   // error reports so far
        int attempts;  // recovery attempts so far
    } steps[] = {
        {100000, 1, 1}, {100500, 1, 1}, {101000, 1, 1}, {101001, 2, 1},
        {102000, 2, 1}, {102001, 2, 2}, {102500, 3, 2}, {103000, 3, 2},
    };
    for (const Step& s : steps) {
        tickAt(s.at);
        const auto lines = LinesSince(mark);
        EXPECT_EQ(CountLines(lines,
                             "[DI ERROR] Failed to update force. Error: Access to the input device has been lost. "
                             "It must be reacquired. (0x8007001E)"),
                  s.reports)
            << "t=" << s.at;
        EXPECT_EQ(CountLines(lines, "           Active Window: [Window Tracking Disabled]"), s.reports);
        EXPECT_EQ(wheel->CallCount(Op::Acquire) - acquiresAtStart, s.attempts) << "t=" << s.at;
    }
    // Each successful re-acquire would log; the message itself is held to one per 5 s.
    EXPECT_EQ(CountLines(LinesSince(mark), "[DI RECOVERY]"), 1);
    EXPECT_TRUE(ffb->IsExclusive()) << "input lost is no priority conflict";
}

TEST_F(DirectInputFFBTest, ThrottlesUseTheUnsignedTickDifference) {
    ASSERT_TRUE(SelectVirtual());
    wheel->Fail(Op::SetMagnitude, di::kFail);
    // Shortly after boot nothing has been "more than a second" yet: the stamps start at zero.
    // Each failed update starts a recovery; updates skip while it holds the device, so wait.
    clock.Set(800);
    ffb->UpdateForce(0.2);
    ffb->WaitForRecovery();
    EXPECT_EQ(CountLines(Lines(), "[DI ERROR]"), 0);
    // Across the 32-bit wrap the difference still counts forward.
    clock.Set(0xFFFFFF00u);
    ffb->UpdateForce(0.3);
    ffb->WaitForRecovery();
    EXPECT_EQ(CountLines(Lines(), "[DI ERROR]"), 1);
    // In 32-bit unsigned arithmetic 0x300 - 0xFFFFFF00 is 0x400, or 1024, which is above the limit
    // of 1000. Widening the ticks before subtracting would make the difference negative and
    // silence the report.
    clock.Set(0x00000300u);  // 1024 ms later
    ffb->UpdateForce(0.4);
    ffb->WaitForRecovery();
    EXPECT_EQ(CountLines(Lines(),
                         "[DI ERROR] Failed to update force. Error: An undetermined error occurred inside the "
                         "DirectInput subsystem. (0x80004005)"),
              2);
}

TEST_F(DirectInputFFBTest, StolenPriorityIsFlaggedAndAccessDeniedIsReacquiredWithoutPromotion) {
    ASSERT_TRUE(SelectVirtual());
    ASSERT_TRUE(ffb->UpdateForce(0.1));
    // Selection asked for the exclusive level once already; the later check compares with this
    // count to show that recovery never asks again.
    const int exclusiveRequests = wheel->CallCount(Op::CooperativeExclusive);

    wheel->TakeAway(di::kAccessDenied);
    wheel->Fail(Op::Acquire, di::kAccessDenied, 1);  // the game still holds it at the first attempt
    EXPECT_TRUE(ffb->UpdateForce(0.2));
    ffb->WaitForRecovery();
    EXPECT_FALSE(ffb->IsExclusive());
    EXPECT_TRUE(ffb->IsActive());
    EXPECT_EQ(CountLines(Lines(),
                         std::string("[DI ERROR] Failed to update force. Error: Access denied or handle already "
                                     "exists. Another application may have exclusive access.") +
                             WheelTakenLogSuffix() + " (0x80070005)"),
              1);

    // Just past the two second limit between recovery attempts, so this update may start the
    // second one, for which the wheel no longer refuses the acquire.
    clock.Advance(2001);
    EXPECT_TRUE(ffb->UpdateForce(0.3));
    ffb->WaitForRecovery();
    EXPECT_TRUE(wheel->IsAcquired());
    EXPECT_EQ(wheel->LastMagnitude(), 3000) << "the failed magnitude is sent again after re-acquiring";
    EXPECT_EQ(wheel->CallCount(Op::CooperativeExclusive), exclusiveRequests) << "cooperative level unchanged";
    EXPECT_FALSE(ffb->IsExclusive());
    EXPECT_EQ(CountLines(Lines(), "Dynamic Promotion"), 0);
}

TEST_F(DirectInputFFBTest, NotExclusiveAcquiredPromotesBackToExclusiveWithTheBannerOnce) {
    ASSERT_TRUE(SelectVirtual());
    ASSERT_TRUE(ffb->UpdateForce(0.1));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Six seconds clear all the throttles, including the five seconds on the recovery message,
        // so the second round logs everything again and only the banner is missing because it is
        // shown once.
        clock.Advance(6000);
        const size_t mark = Lines().size();
        wheel->TakeAway(di::kNotExclusiveAcquired);
        EXPECT_TRUE(ffb->UpdateForce(round ? 0.4 : 0.2));
        ffb->WaitForRecovery();
        EXPECT_TRUE(ffb->IsExclusive());
        EXPECT_TRUE(wheel->IsAcquired());
        EXPECT_EQ(wheel->CooperativeFlags(), 9u);
        EXPECT_EQ(wheel->LastMagnitude(), round ? 4000 : 2000);
        const auto lines = LinesSince(mark);
        EXPECT_EQ(CountLines(lines, std::string(WheelTakenLogSuffix()) + " (0x80040205)"), 1);
        EXPECT_EQ(CountLines(lines, "[DI] Attempting to promote to Exclusive Mode..."), 1);
        EXPECT_EQ(CountLines(lines, "[DI RECOVERY] Device re-acquired successfully. FFB motor restarted."), 1);
        EXPECT_EQ(CountLines(lines, "[SUCCESS] Dynamic Promotion Active!"), round == 0 ? 1 : 0);
    }

    // The banner is one entry of its own lines.
    const auto lines = Lines();
    auto at = std::find(lines.begin(), lines.end(), "[SUCCESS] Dynamic Promotion Active!");
    ASSERT_NE(at, lines.end());
    ASSERT_GE(at - lines.begin(), 2);
    EXPECT_EQ(*(at - 2), "");
    EXPECT_EQ(*(at - 1), "========================================");
    const std::vector<std::string> rest = {"Rimtor has successfully recovered exclusive",
                                           "control after detecting a conflict.",
                                           "This feature will continue to protect your",
                                           "FFB experience automatically.", "========================================"};
    ASSERT_GE(lines.end() - at, 6);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 6), rest);
}

TEST_F(DirectInputFFBTest, RefusedPromotionKeepsTheWheelSharedAndShowsNoBanner) {
    ASSERT_TRUE(SelectVirtual());
    ASSERT_TRUE(ffb->UpdateForce(0.1));
    wheel->TakeAway(di::kNotExclusiveAcquired);
    // Only the promotion is refused. The acquire that follows works, so the wheel goes on
    // receiving forces while the exclusive flag stays down.
    wheel->Fail(Op::CooperativeExclusive, di::kAccessDenied, 1);
    EXPECT_TRUE(ffb->UpdateForce(0.2));
    ffb->WaitForRecovery();
    EXPECT_TRUE(wheel->IsAcquired()) << "re-acquired at the level it had";
    EXPECT_FALSE(ffb->IsExclusive());
    EXPECT_EQ(CountLines(Lines(), "Dynamic Promotion"), 0);
}

TEST_F(DirectInputFFBTest, ErrorTextsNameTheCodes) {
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x00000000, "The operation completed successfully (S_OK)."},
        {0x00000003,
         "The parameters of the effect were successfully updated, but the effect could not be downloaded "
         "because the associated device was not acquired in exclusive mode."},
        {0x80040205, "The operation cannot be performed unless the device is acquired in DISCL_EXCLUSIVE mode."},
        {0x80070005, "Access denied or handle already exists. Another application may have exclusive access."},
        {0x8007001E, "Access to the input device has been lost. It must be reacquired."},
        {0x800704DF, "This object is already initialized."},
        {0x80040209, "The operation could not be completed because the device is not plugged in."},
        {0x12345678, "Unknown DirectInput Error"},
        {0x80070015, "Unknown DirectInput Error"},
    };
    // Codes without an entry, such as the last two, get the generic text and not a null pointer,
    // so callers can log the result directly.
    for (const Case& c : cases) EXPECT_STREQ(DirectInputFFB::ErrorText(di::Code(c.code)), c.text) << std::hex << c.code;
}

TEST_F(DirectInputFFBTest, GuidTextsRoundTripAndUnreadableTextsMatchNothing) {
    EXPECT_EQ(DirectInputFFB::GuidToString(kVirtualWheelGuid), kVirtualGuidText);
    EXPECT_EQ(DirectInputFFB::StringToGuid(kVirtualGuidText), kVirtualWheelGuid);
    EXPECT_EQ(DirectInputFFB::StringToGuid("{52494d54-5649-5254-5748-45454c000001}"), kVirtualWheelGuid);
    // The values check the zero padding of each group and bytes from 0x80 up, which would print
    // with extra digits if treated as signed. The first two bytes of Data4 form the fourth group
    // and the other six the last.
    Guid odd{0x0000ABCD, 0x00EF, 0xF000, {0, 1, 2, 0xFE, 0x80, 0x7F, 0x10, 0xFF}};
    EXPECT_EQ(DirectInputFFB::GuidToString(odd), "{0000ABCD-00EF-F000-0001-02FE807F10FF}");
    EXPECT_EQ(DirectInputFFB::StringToGuid(DirectInputFFB::GuidToString(odd)), odd);
    // Anything but the full form with braces gives the zero GUID, which serves as "no device"
    // instead of a separate error result.
    for (const char* bad : {"", "{52494D54-5649-5254-5748}", "52494D54-5649-5254-5748-45454C000001", "{zz}"}) {
        EXPECT_TRUE(DirectInputFFB::StringToGuid(bad).IsZero()) << bad;
    }
}

TEST_F(DirectInputFFBTest, StartupSelectsTheDeviceNamedInTheConfiguration) {
    ASSERT_TRUE(ffb->Init(nullptr));
    EXPECT_FALSE(ffb->SelectDeviceByGuidString(""));
    EXPECT_FALSE(ffb->SelectDeviceByGuidString("{00000001-0002-0003-0405-060708090A0B}"));
    EXPECT_FALSE(ffb->SelectDeviceByGuidString("not a guid"));
    EXPECT_FALSE(ffb->IsActive());
    // All three attempts fail, but only two of them leave a line naming the setting.
    EXPECT_EQ(CountLines(Lines(), "(last_device_guid)"), 2);

    EXPECT_TRUE(ffb->SelectDeviceByGuidString(kVirtualGuidText));
    EXPECT_TRUE(ffb->IsActive());
    EXPECT_EQ(CountLines(Lines(), kSuccessLine), 1);
    EXPECT_TRUE(ffb->UpdateForce(0.5));
    EXPECT_EQ(wheel->LastMagnitude(), 5000);
}

// A hardware list in front of the virtual wheel; its enumeration can be held up.
class SlowBackend final : public IFfbBackend {
public:
    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override {
        // Reports that the scan has begun, then blocks until the test lets it go. A promise can be
        // set and its future taken only once, so one backend can hold up a single scan.
        if (hold) {
            entered.set_value();
            release.get_future().wait();
        }
        devices->push_back(DeviceInfo{Guid{1, 2, 3, {4}}, "Wheel A"});
        devices->push_back(DeviceInfo{Guid{5, 6, 7, {8}}, "Wheel B"});
        return di::kOk;
    }
    DiResult CreateDevice(const Guid&, std::unique_ptr<IFfbDevice>*) override { return di::kDeviceNotRegistered; }

    // A plain bool is enough because the test sets it before starting the scanning thread, and
    // starting a thread makes earlier writes visible to it.
    bool hold = false;
    std::promise<void> entered;
    std::promise<void> release;
};

TEST_F(DirectInputFFBTest, VirtualWheelIsListedLastAndASlowScanNeverStallsTheForceLoop) {
    SlowBackend* slow = nullptr;
    ffb = std::make_unique<DirectInputFFB>(
        [&slow, w = wheel] {
            auto backend = std::make_unique<SlowBackend>();
            // The address is taken before ownership moves to the directory. The test may use the
            // pointer only once SelectVirtual has run the factory, and only while ffb keeps that
            // directory.
            slow = backend.get();
            return std::make_unique<DeviceDirectory>(std::move(backend), w);
        },
        clock, wheel);
    ASSERT_TRUE(SelectVirtual());
    const auto devices = ffb->EnumerateDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "Wheel A");
    EXPECT_EQ(devices[1].name, "Wheel B");
    EXPECT_EQ(devices[2].name, kVirtualWheelName);
    EXPECT_EQ(devices[2].guid, kVirtualWheelGuid);

    slow->hold = true;
    // The explicit launch policy matters: a deferred task would not run until get(), and the wait
    // for the scan to begin would never end.
    auto scan = std::async(std::launch::async, [&] { return ffb->EnumerateDevices().size(); });
    slow->entered.get_future().wait();
    // The GUI thread is inside the scan: the force loop's update returns at once, sending nothing.
    auto update = std::async(std::launch::async, [&] { return ffb->UpdateForce(0.75); });
    // The wait is bounded so that an update blocked by the scan fails the test instead of hanging
    // it.
    const bool returnedWhileScanning = update.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const uint64_t sentWhileScanning = wheel->MagnitudeCount();
    // The scan is released before any ASSERT. Leaving the test earlier would destroy the futures,
    // whose destructors wait for their threads, and the held scan would never finish.
    slow->release.set_value();
    EXPECT_EQ(scan.get(), 3u);
    ASSERT_TRUE(returnedWhileScanning) << "UpdateForce waited for the scan";
    EXPECT_FALSE(update.get());
    EXPECT_EQ(sentWhileScanning, 0u);
    // The next tick catches up.
    EXPECT_TRUE(ffb->UpdateForce(0.75));
    EXPECT_EQ(wheel->LastMagnitude(), 7500);
}

TEST_F(DirectInputFFBTest, NoInterfaceMeansNoDevices) {
    // The factory returns null, as when the system offers no interface. Later calls must then fail
    // quietly, and even the virtual wheel is out of reach because devices are opened through that
    // backend.
    ffb = std::make_unique<DirectInputFFB>([] { return std::unique_ptr<IFfbBackend>(); }, clock);
    EXPECT_FALSE(ffb->Init(nullptr));
    EXPECT_EQ(CountLines(Lines(), "[DI] Failed to create DirectInput8 interface."), 1);
    EXPECT_TRUE(ffb->EnumerateDevices().empty());
    EXPECT_FALSE(ffb->SelectDevice(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName}));
    EXPECT_FALSE(ffb->SelectDeviceByGuidString(kVirtualGuidText));
    EXPECT_FALSE(ffb->UpdateForce(0.5));
}

}  // namespace
