// A wheelbase on Linux force feedback is recognised by the id of its event node: the id goes from
// the node through the listing and the selection to the offer of its rated torque, in both of a
// Moza base's modes.
#include "config/WheelbaseAnswers.h"
#include "core/WheelbaseOffer.h"
#include "fakes/FakeInputKernel.h"
#include "io/DirectInputFFB.h"
#include "io/EvdevBackend.h"
#include "logging/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(EvdevWheelbase, TheNodesIdReachesTheOfferAndAnAnswerInTheOtherModeCounts) {
    const fs::path dir = fs::temp_directory_path() / ("rimtor_evdev_wheelbase_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Logger::Instance().Init("evdev_wheelbase.log", dir.string(), false);

    auto kernel = std::make_shared<FakeInputKernel>();
    FakeInputDevice r9;
    r9.name = "Gudsen MOZA R9 Base";
    r9.uniq = "R9-0001";
    r9.id = input_id{BUS_USB, 0x346e, 0x0012, 0x0100};  // alternate mode
    kernel->Plug("/dev/input/event7", r9);
    FakeInputDevice pad;  // a force-feedback device of no known base
    pad.id = input_id{BUS_USB, 0x1234, 0x5678, 0x0001};
    kernel->Plug("/dev/input/event3", pad);

    ManualTickClock clock(100000);
    DirectInputFFB ffb([k = kernel] { return std::make_unique<EvdevBackend>(k); }, clock);
    ASSERT_TRUE(ffb.Init(nullptr));
    const std::vector<DeviceInfo> devices = ffb.EnumerateDevices();
    ASSERT_EQ(devices.size(), 2u);
    const DeviceInfo& base = devices[0].usb.vendor == 0x346e ? devices[0] : devices[1];
    const DeviceInfo& other = devices[0].usb.vendor == 0x346e ? devices[1] : devices[0];
    EXPECT_EQ(base.usb, (UsbId{0x346e, 0x0012}));

    WheelbaseAnswers answers;
    ASSERT_TRUE(ffb.SelectDevice(other));
    EXPECT_FALSE(MakeWheelbaseOffer(ffb.SelectedDevice(), answers, 15.0f));
    ASSERT_TRUE(ffb.SelectDevice(base));
    std::optional<WheelbaseOffer> offer = MakeWheelbaseOffer(ffb.SelectedDevice(), answers, 15.0f);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->question, "Moza R9 found: set Wheelbase Max Torque to 9 Nm?");
    EXPECT_EQ(offer->wheel, GuidToString(base.guid));

    // Answered while the base was in its normal mode: the same wheel, not asked again.
    const Guid normalMode = EvdevGuid(BUS_USB, 0x346e, 0x0002, "R9-0001", 0);
    ASSERT_NE(normalMode, base.guid);
    answers.Set(GuidToString(normalMode), WheelbaseAnswer{true, 9.0f, "Moza R9"});
    EXPECT_FALSE(MakeWheelbaseOffer(ffb.SelectedDevice(), answers, 15.0f));
    // Another R9 (another unique id) is still asked.
    answers.Clear();
    answers.Set(GuidToString(EvdevGuid(BUS_USB, 0x346e, 0x0002, "R9-0002", 0)), WheelbaseAnswer{});
    EXPECT_TRUE(MakeWheelbaseOffer(ffb.SelectedDevice(), answers, 15.0f));

    ffb.Shutdown();
    Logger::Instance().Close();
    fs::remove_all(dir);
}

}  // namespace
