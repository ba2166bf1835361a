// One kind of wheel the device program can be: its USB identity, its HID report descriptor, and
// what it answers to the host's report requests.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum { kReportInput = 1, kReportOutput = 2, kReportFeature = 3 };

struct personality {
    const char* name;
    uint16_t vendor, product, bcd_device;
    const char* product_name;
    const uint8_t* report_descriptor;
    size_t report_descriptor_size;
    // The answer to GET_REPORT of (type, id): its length, or -1 to refuse (stall).
    int (*get_report)(int type, int id, uint8_t* buf, size_t max);
    // A report the host sent, by SET_REPORT or on the interrupt OUT endpoint (may run on either
    // thread); null when the wheel keeps no state.
    void (*on_report)(int type, const uint8_t* data, size_t len);
};

extern const struct personality pid_wheel;
extern const struct personality g29_wheel;
