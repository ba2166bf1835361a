// DirectInput 8 itself under the wheel output, as the system offers it (under Wine: whatever
// game controllers it emulates, usually none with force feedback).
#include "io/DeviceDirectory.h"
#include "io/DirectInputBackend_win32.h"
#include "io/DirectInputFFB.h"
#include "logging/Logger.h"
#include "support/PlatformParts.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectInputWin32, TheInterfaceIsCreatedAndListsForceFeedbackControllers) {
    DiResult rc = di::kFail;
    std::unique_ptr<DirectInputBackend> backend = DirectInputBackend::Create(&rc);
    ASSERT_NE(backend, nullptr) << std::hex << rc;
    EXPECT_EQ(rc, di::kOk);

    std::vector<DeviceInfo> devices;
    EXPECT_EQ(backend->EnumDevices(&devices), di::kOk);
    for (const DeviceInfo& d : devices) {
        EXPECT_FALSE(d.guid.IsZero()) << d.name;
        EXPECT_LE(d.name.size(), kMaxDeviceNameBytes);
        std::unique_ptr<IFfbDevice> device;
        EXPECT_TRUE(DiSucceeded(backend->CreateDevice(d.guid, &device))) << d.name;
        EXPECT_NE(device, nullptr) << d.name;
    }

    // A remembered wheel that is not attached any more.
    std::unique_ptr<IFfbDevice> device;
    const Guid unknown{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(backend->CreateDevice(unknown, &device), di::kDeviceNotRegistered);
    EXPECT_EQ(device, nullptr);
}

TEST(DirectInputWin32, TheProgramsWheelListEndsWithTheVirtualWheel) {
    Logger::Instance().Close();
    PlatformParts platform_parts;
    DirectInputFFB& ffb = *platform_parts.wheels;
    ASSERT_TRUE(ffb.Init(nullptr));
    std::vector<DeviceInfo> devices = ffb.EnumerateDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.back().name, kVirtualWheelName);
    // Headless: the cooperative level is set without a window.
    ASSERT_TRUE(ffb.SelectDevice(devices.back()));
    EXPECT_TRUE(ffb.IsExclusive());
    EXPECT_TRUE(ffb.UpdateForce(0.25));
    EXPECT_EQ(ffb.GetVirtualWheel()->LastMagnitude(), 2500);
    ffb.Shutdown();
    EXPECT_FALSE(ffb.IsActive());
}

}  // namespace
