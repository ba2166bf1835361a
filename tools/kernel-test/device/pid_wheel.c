// A wheel of the HID force-feedback (PID) class, as the kernel's PID driver expects one: the
// reports it requires (Set Effect, Set Envelope, Set Constant Force, Effect Operation, Block
// Free, Device Control, Device Gain, Create New Effect, Block Load, PID Pool), constant force
// only. Effect blocks are 1..40; block 1 is the wheel's own centring spring, so uploads get 2
// and up (the driver then offers FF_AUTOCENTER and drives it through block 1).
#include "pid_wheel.h"
#include "hid_items.h"
#include "personality.h"

#include <pthread.h>
#include <string.h>

#define PID_PAGE USAGE_PAGE(0x0F)
#define BLOCK_INDEX(kind) \
    USAGE(0x22), LOGICAL_MIN(1), LOGICAL_MAX(kMaxBlock), REPORT_SIZE(8), REPORT_COUNT(1), kind(DATA_VAR)

enum { kMaxBlock = 40, kSpringBlock = 1, kRamPool = 0xFFFF };

// The descriptor is indented by its collections, as HID tools print one.
// clang-format off
static const uint8_t kDescriptor[] = {
    USAGE_PAGE(0x01), USAGE(0x04), COLLECTION(APPLICATION),  // joystick
      REPORT_ID(1),
      USAGE(0x30), LOGICAL_MIN16(-32767), LOGICAL_MAX16(32767), REPORT_SIZE(16), REPORT_COUNT(1), INPUT(DATA_VAR),
      USAGE_PAGE(0x09), USAGE_MIN(1), USAGE_MAX(8), LOGICAL_MIN(0), LOGICAL_MAX(1), REPORT_SIZE(1), REPORT_COUNT(8),
      INPUT(DATA_VAR),

      PID_PAGE, USAGE(0x21), COLLECTION(LOGICAL),  // Set Effect
        REPORT_ID(kPidSetEffect),
        BLOCK_INDEX(OUTPUT),
        USAGE(0x25), COLLECTION(LOGICAL),  // effect type: constant force only
          USAGE(0x26), LOGICAL_MIN(1), LOGICAL_MAX(1), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(DATA_ARRAY),
        END_COLLECTION,
        USAGE(0x50), USAGE(0x54), USAGE(0xA7),  // duration, trigger repeat interval, start delay (ms)
        UNIT16(0x1003), UNIT_EXPONENT(0x0D), LOGICAL_MIN(0), LOGICAL_MAX16(32767), REPORT_SIZE(16), REPORT_COUNT(3),
        OUTPUT(DATA_VAR), UNIT_NONE, UNIT_EXPONENT(0),
        USAGE(0x52), LOGICAL_MIN(0), LOGICAL_MAX16(255), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(DATA_VAR),  // gain
        USAGE(0x53), LOGICAL_MIN(1), LOGICAL_MAX(8), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(DATA_VAR),  // trigger
        USAGE(0x56), LOGICAL_MIN(0), LOGICAL_MAX(1), REPORT_SIZE(1), REPORT_COUNT(1), OUTPUT(DATA_VAR),  // direction enable
        REPORT_SIZE(7), OUTPUT(CONSTANT),
        // Last: its ordinal usage page must not leak into the next main item's usages.
        USAGE(0x57), COLLECTION(LOGICAL),  // direction, 0..35999 hundredths of a degree
          USAGE_PAGE(0x0A), USAGE(0x01), LOGICAL_MIN(0), LOGICAL_MAX16(35999), REPORT_SIZE(16), REPORT_COUNT(1),
          OUTPUT(DATA_VAR),
        END_COLLECTION,
      END_COLLECTION,

      PID_PAGE, USAGE(0x5A), COLLECTION(LOGICAL),  // Set Envelope
        REPORT_ID(kPidSetEnvelope),
        BLOCK_INDEX(OUTPUT),
        USAGE(0x5B), USAGE(0x5D), LOGICAL_MIN(0), LOGICAL_MAX16(10000), REPORT_SIZE(16), REPORT_COUNT(2), OUTPUT(DATA_VAR),
        USAGE(0x5C), USAGE(0x5E), UNIT16(0x1003), UNIT_EXPONENT(0x0D), LOGICAL_MAX16(32767), REPORT_COUNT(2),
        OUTPUT(DATA_VAR), UNIT_NONE, UNIT_EXPONENT(0),
      END_COLLECTION,

      USAGE(0x73), COLLECTION(LOGICAL),  // Set Constant Force: signed 16-bit, -10000..10000
        REPORT_ID(kPidSetConstantForce),
        BLOCK_INDEX(OUTPUT),
        USAGE(0x70), LOGICAL_MIN16(-10000), LOGICAL_MAX16(10000), REPORT_SIZE(16), REPORT_COUNT(1), OUTPUT(DATA_VAR),
      END_COLLECTION,

      USAGE(0x77), COLLECTION(LOGICAL),  // Effect Operation
        REPORT_ID(kPidEffectOperation),
        BLOCK_INDEX(OUTPUT),
        USAGE(0x78), COLLECTION(LOGICAL),  // 1 start, 2 start solo, 3 stop
          USAGE(0x79), USAGE(0x7A), USAGE(0x7B), LOGICAL_MIN(1), LOGICAL_MAX(3), REPORT_SIZE(8), REPORT_COUNT(1),
          OUTPUT(DATA_ARRAY),
        END_COLLECTION,
        USAGE(0x7C), LOGICAL_MIN(0), LOGICAL_MAX16(255), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(DATA_VAR),  // loop count
      END_COLLECTION,

      USAGE(0x90), COLLECTION(LOGICAL),  // Block Free
        REPORT_ID(kPidBlockFree),
        BLOCK_INDEX(OUTPUT),
      END_COLLECTION,

      USAGE(0x95), COLLECTION(LOGICAL),  // Device Control
        REPORT_ID(kPidDeviceControl),
        USAGE(0x96), COLLECTION(LOGICAL),  // 1 enable, 2 disable actuators, 3 stop all, 4 reset, 5 pause, 6 continue
          USAGE(0x97), USAGE(0x98), USAGE(0x99), USAGE(0x9A), USAGE(0x9B), USAGE(0x9C), LOGICAL_MIN(1), LOGICAL_MAX(6),
          REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(DATA_ARRAY),
        END_COLLECTION,
      END_COLLECTION,

      USAGE(0x7D), COLLECTION(LOGICAL),  // Device Gain
        REPORT_ID(kPidDeviceGain),
        USAGE(0x7E), LOGICAL_MIN(0), LOGICAL_MAX16(255), REPORT_SIZE(8), REPORT_COUNT(1), OUTPUT(DATA_VAR),
      END_COLLECTION,

      USAGE(0xAB), COLLECTION(LOGICAL),  // Create New Effect
        REPORT_ID(kPidCreateNewEffect),
        USAGE(0x25), COLLECTION(LOGICAL),
          USAGE(0x26), LOGICAL_MIN(1), LOGICAL_MAX(1), REPORT_SIZE(8), REPORT_COUNT(1), FEATURE(DATA_ARRAY),
        END_COLLECTION,
      END_COLLECTION,

      USAGE(0x89), COLLECTION(LOGICAL),  // Block Load
        REPORT_ID(kPidBlockLoad),
        BLOCK_INDEX(FEATURE),
        USAGE(0x8B), COLLECTION(LOGICAL),  // 1 success, 2 full, 3 error
          USAGE(0x8C), USAGE(0x8D), USAGE(0x8E), LOGICAL_MIN(1), LOGICAL_MAX(3), REPORT_SIZE(8), REPORT_COUNT(1),
          FEATURE(DATA_ARRAY),
        END_COLLECTION,
        USAGE(0xAC), LOGICAL_MIN(0), LOGICAL_MAX32(kRamPool), REPORT_SIZE(16), REPORT_COUNT(1), FEATURE(DATA_VAR),
      END_COLLECTION,

      USAGE(0x7F), COLLECTION(LOGICAL),  // PID Pool
        REPORT_ID(kPidPool),
        USAGE(0x80), LOGICAL_MIN(0), LOGICAL_MAX32(kRamPool), REPORT_SIZE(16), REPORT_COUNT(1), FEATURE(DATA_VAR),
        USAGE(0x83), LOGICAL_MAX16(255), REPORT_SIZE(8), FEATURE(DATA_VAR),  // simultaneous effects
        USAGE(0xA9), USAGE(0xAA), LOGICAL_MAX(1), REPORT_SIZE(1), REPORT_COUNT(2), FEATURE(DATA_VAR),  // device managed
        REPORT_SIZE(6), REPORT_COUNT(1), FEATURE(CONSTANT),
      END_COLLECTION,
    END_COLLECTION,
};
// clang-format on

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static uint8_t g_used[kMaxBlock + 1];
static uint8_t g_last_block;   // the answer to the next Block Load
static uint8_t g_last_status;  // 1 success, 2 full

static int pid_get_report(int type, int id, uint8_t* buf, size_t max) {
    if (max < 5) return -1;
    memset(buf, 0, max);
    buf[0] = (uint8_t)id;
    if (type == kReportInput && id == 1) return 4;
    if (type != kReportFeature) return -1;
    if (id == kPidBlockLoad) {
        pthread_mutex_lock(&g_lock);
        buf[1] = g_last_block;
        buf[2] = g_last_status;
        pthread_mutex_unlock(&g_lock);
        buf[3] = LO(kRamPool);
        buf[4] = HI(kRamPool);
        return 5;
    }
    if (id == kPidPool) {
        buf[1] = LO(kRamPool);
        buf[2] = HI(kRamPool);
        buf[3] = kMaxBlock - 1;  // simultaneous effects
        buf[4] = 0x01;           // device-managed pool, no shared parameter blocks
        return 5;
    }
    if (id == kPidCreateNewEffect) return 2;
    return -1;
}

static void pid_on_report(int type, const uint8_t* data, size_t len) {
    (void)type;
    if (len < 2) return;
    pthread_mutex_lock(&g_lock);
    if (data[0] == kPidCreateNewEffect) {
        g_last_block = 0;
        g_last_status = 2;
        for (int b = kSpringBlock + 1; b <= kMaxBlock; ++b) {
            if (!g_used[b]) {
                g_used[b] = 1;
                g_last_block = (uint8_t)b;
                g_last_status = 1;
                break;
            }
        }
    } else if (data[0] == kPidBlockFree && data[1] <= kMaxBlock && data[1] != kSpringBlock) {
        g_used[data[1]] = 0;
    } else if (data[0] == kPidDeviceControl && data[1] == 4) {  // reset frees every block
        memset(g_used, 0, sizeof(g_used));
    }
    pthread_mutex_unlock(&g_lock);
}

const struct personality pid_wheel = {
    .name = "pid",
    .vendor = 0x1209,  // pid.codes test range
    .product = 0x0001,
    .bcd_device = 0x0100,
    .product_name = "Rimtor PID test wheel",
    .report_descriptor = kDescriptor,
    .report_descriptor_size = sizeof(kDescriptor),
    .get_report = pid_get_report,
    .on_report = pid_on_report,
};
