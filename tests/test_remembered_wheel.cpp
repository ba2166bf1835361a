// Finding the remembered wheel: by its GUID, under the older GUID form, and in another mode.
#include "io/RememberedWheel.h"
#include "io/VirtualWheel.h"

#include <gtest/gtest.h>

namespace {

// The vendor goes into the high half of Data1 and the product into the low half, so 0x046d and
// 0xc24f give 0x046dc24f. The cast must come before the shift: a uint16_t promotes to int, which a
// vendor of 0x8000 or more would overflow. The hash byte alone separates two wheels of the same
// model in the cases below.
Guid Wheel(uint16_t vendor, uint16_t product, uint16_t data3, uint8_t hash) {
    Guid g;
    g.Data1 = static_cast<uint32_t>(vendor) << 16 | product;
    g.Data2 = 3;  // USB
    g.Data3 = data3;
    g.Data4[7] = hash;
    return g;
}

TEST(RememberedWheel, FoundByGuidOlderFormOrModeOffsetAndNothingElse) {
    const Guid r9 = Wheel(0x346e, 0x0002, 0, 1);
    // The product id is 0x10 above that of r9. The case with 0xc25f is also 0x10 above the G29's
    // 0xc24f and must find nothing, so the offset alone makes no match.
    const Guid r9Alternate = Wheel(0x346e, 0x0012, 0, 1);
    const Guid g29 = Wheel(0x046d, 0xc24f, 0, 2);
    const std::vector<DeviceInfo> list = {{g29, "G29"},
                                          {r9Alternate, "R9 (alternate mode)"},
                                          {kVirtualWheelGuid, "Virtual Wheel (no hardware)"}};
    struct Case {
        const char* name;
        Guid wanted;
        int index;
        RememberedHow how;
    } cases[] = {
        {"same GUID", g29, 0, RememberedHow::Same},
        {"older form: firmware version in Data3", Wheel(0x046d, 0xc24f, 0x0111, 2), 0, RememberedHow::OlderForm},
        {"other mode of the same base", r9, 1, RememberedHow::OtherMode},
        {"another wheel of the same model", Wheel(0x046d, 0xc24f, 0, 9), -1, RememberedHow::None},
        {"an offset that is no mode", Wheel(0x046d, 0xc25f, 0, 2), -1, RememberedHow::None},
        {"the virtual wheel", kVirtualWheelGuid, 2, RememberedHow::Same},
        {"nothing remembered", Guid{}, -1, RememberedHow::None},
    };
    for (const Case& c : cases) {
        const RememberedMatch m = FindRememberedWheel(list, c.wanted);
        EXPECT_EQ(m.index, c.index) << c.name;
        EXPECT_EQ(m.how, c.how) << c.name;
        // A note is expected only for OlderForm and OtherMode; an exact match and a failed search
        // both leave it empty.
        EXPECT_EQ(RememberedNote(m, list, c.wanted).empty(), c.how == RememberedHow::Same || c.index < 0) << c.name;
    }
    // The exact GUID wins over an older-form match listed before it.
    const std::vector<DeviceInfo> both = {{Wheel(0x046d, 0xc24f, 0, 2), "new"},
                                          {Wheel(0x046d, 0xc24f, 0x0111, 2), "old"}};
    EXPECT_EQ(FindRememberedWheel(both, Wheel(0x046d, 0xc24f, 0x0111, 2)).index, 1);
    EXPECT_NE(
        RememberedNote(FindRememberedWheel(list, r9), list, r9).find("product id 0012 instead of the remembered 0002"),
        std::string::npos);
}

}  // namespace
