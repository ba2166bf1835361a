// A Logitech G29 in its native mode (046d:c24f, firmware 0x1350): the kernel's Logitech driver
// binds by the id and talks to it in 7-byte commands on the first output report (no report id).
#include "hid_items.h"
#include "personality.h"

#include <string.h>

static const uint8_t kDescriptor[] = {
    USAGE_PAGE(0x01), USAGE(0x04),        COLLECTION(APPLICATION),  // joystick
    USAGE(0x30),      LOGICAL_MIN(0),     LOGICAL_MAX16(16383),    REPORT_SIZE(16),
    REPORT_COUNT(1),  INPUT(DATA_VAR),    USAGE_PAGE(0x09),        USAGE_MIN(1),
    USAGE_MAX(8),     LOGICAL_MIN(0),     LOGICAL_MAX(1),          REPORT_SIZE(1),
    REPORT_COUNT(8),  INPUT(DATA_VAR),    USAGE_PAGE16(0xFF00),    USAGE(0x01),
    LOGICAL_MIN(0),   LOGICAL_MAX16(255), REPORT_SIZE(8),          REPORT_COUNT(7),
    OUTPUT(DATA_VAR), END_COLLECTION,
};

static int g29_get_report(int type, int id, uint8_t* buf, size_t max) {
    if (type != kReportInput || id != 0 || max < 3) return -1;
    memset(buf, 0, 3);
    buf[1] = 0x20;  // wheel centred
    return 3;
}

const struct personality g29_wheel = {
    .name = "g29",
    .vendor = 0x046D,
    .product = 0xC24F,
    .bcd_device = 0x1350,
    .product_name = "G29 Driving Force Racing Wheel",
    .report_descriptor = kDescriptor,
    .report_descriptor_size = sizeof(kDescriptor),
    .get_report = g29_get_report,
    .on_report = NULL,  // the record is all: the wheel keeps no state the driver reads back
};
