// Short items of a HID report descriptor, so a descriptor reads item by item as the HID tables list them.
#pragma once

#define LO(x) ((x)&0xFF)
#define HI(x) (((x) >> 8) & 0xFF)

#define USAGE_PAGE(x) 0x05, (x)
#define USAGE_PAGE16(x) 0x06, LO(x), HI(x)
#define USAGE(x) 0x09, (x)
#define USAGE_MIN(x) 0x19, (x)
#define USAGE_MAX(x) 0x29, (x)
#define COLLECTION(x) 0xA1, (x)
#define END_COLLECTION 0xC0
#define APPLICATION 0x01
#define LOGICAL 0x02
#define REPORT_ID(x) 0x85, (x)
#define REPORT_SIZE(x) 0x75, (x)
#define REPORT_COUNT(x) 0x95, (x)
// Logical limits are signed: anything above 127 needs the two-byte form.
#define LOGICAL_MIN(x) 0x15, (x)
#define LOGICAL_MAX(x) 0x25, (x)
#define LOGICAL_MIN16(x) 0x16, LO(x), HI(x)
#define LOGICAL_MAX16(x) 0x26, LO(x), HI(x)
#define LOGICAL_MAX32(x) 0x27, LO(x), HI(x), (((x) >> 16) & 0xFF), (((x) >> 24) & 0xFF)
#define UNIT16(x) 0x66, LO(x), HI(x)
#define UNIT_NONE 0x65, 0x00
#define UNIT_EXPONENT(x) 0x55, (x)
#define INPUT(x) 0x81, (x)
#define OUTPUT(x) 0x91, (x)
#define FEATURE(x) 0xB1, (x)
#define DATA_VAR 0x02
#define DATA_ARRAY 0x00
#define CONSTANT 0x03
