// The wheel's buttons through DirectInput itself, as the system offers it (under Wine usually no
// game controller): a wheel that is not attached is not opened, and any controller that is
// opens at the shared background level and reads without a window.
#include "io/ButtonSource.h"
#include "io/VirtualWheel.h"

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

BOOL CALLBACK Collect(LPCDIDEVICEINSTANCEW instance, LPVOID context) {
    const GUID& in = instance->guidInstance;
    Guid g;
    g.Data1 = in.Data1;
    g.Data2 = in.Data2;
    g.Data3 = in.Data3;
    std::memcpy(g.Data4, in.Data4, sizeof(g.Data4));
    static_cast<std::vector<Guid>*>(context)->push_back(g);
    return DIENUM_CONTINUE;
}

TEST(DirectInputButtons, AnAbsentWheelIsNotOpenedAndAnAttachedControllerReads) {
    std::unique_ptr<IButtonSource> source = CreatePlatformButtonSource(nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->Open(kVirtualWheelGuid));
    EXPECT_FALSE(source->IsOpen());
    uint32_t codes[4];
    EXPECT_EQ(source->Read(0, codes, 4), -1) << "nothing open";

    IDirectInput8W* di = nullptr;
    ASSERT_TRUE(SUCCEEDED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                             reinterpret_cast<void**>(&di), nullptr)));
    std::vector<Guid> attached;
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, &Collect, &attached, DIEDFL_ATTACHEDONLY);
    di->Release();
    for (const Guid& g : attached) {
        ASSERT_TRUE(source->Open(g)) << GuidToString(g);
        // The first poll only learns which buttons are held already.
        EXPECT_EQ(source->Read(0, codes, 4), 0);
        source->Close();
    }
    EXPECT_EQ(ButtonName(0), "Button 1");
}

}  // namespace
