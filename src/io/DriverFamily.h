#pragma once
// What each Linux force-feedback driver does with an effect update, in one table: how often it is
// worth updating the wheel, what autocenter the driver starts with (release puts that back), and
// whether it is a PID driver (whose old kernels play nothing for an endless effect). The kernel
// driver is found in sysfs at selection time; the table itself is plain data.
#include <string>

enum class DriverFamily {
    Pid,            // hid-generic (usbhid's PID driver), hid-universal-pidff
    LogitechHidpp,  // hid-logitech-hidpp: every update is a queued command, drained ~300/s
    LogitechLg4ff,  // mainline hid-lg4ff: memoryless, one report per kernel tick, 8-bit
    LogitechNew,    // new-lg4ff (out of tree): a 2 ms driver timer sends changes
    Fanatec,        // hid-fanatecff (out of tree): a 2 ms driver timer sends changes
    Thrustmaster,   // hid-tmff2 (out of tree): an 8 ms work item sends changes
    Simagic,        // simagic-ff (out of tree): one report per update
    Other,
};

struct DriverFamilyTraits {
    DriverFamily family;
    const char* name;     // for the log and --list-wheels
    int updateRateHz;     // 0: the kernel's tick (CONFIG_HZ)
    int startAutocenter;  // what the driver's init leaves; release writes it back
    bool pid;
};

const DriverFamilyTraits& TraitsOf(DriverFamily family);

// From the HID driver's name (the event node's device/device/driver link) and its module's name
// (driver/module); either may be empty.
DriverFamily FamilyOfDriver(const std::string& driverName, const std::string& moduleName);

// "6.12.23-amd64" and the like: true before the releases whose PID driver sends an endless effect
// (replay length 0) as endless rather than as duration 0 (6.12.24, 6.13.12, 6.14.3, 6.15). An
// unreadable release counts as old: the fallback works on every kernel.
bool PidPlaysNothingForEndless(const std::string& kernelRelease);

// The kernel's tick rate, from its config text ("CONFIG_HZ=250"); `fallback` when not found.
int KernelTickHz(const std::string& kernelConfig, int fallback);

// The rate the wheel is updated at: `settingHz` (0 = by driver, else 100..1000) or the driver's.
int ChooseUpdateRate(int settingHz, int driverHz);
