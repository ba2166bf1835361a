#include "io/DriverFamily.h"

#include <cstdlib>

namespace {

constexpr int kAutocenterFull = 0xFFFF;

// Rates: a PID base takes one USB report per update and drops reports when usbhid's output queue
// fills (seen at 1 kHz, never at 500 or 250 Hz); hid-logitech-hidpp's device drains ~300 commands
// a second, so 250 keeps its queue empty; the out-of-tree drivers send at their own timer's pace.
constexpr DriverFamilyTraits kTraits[] = {
    {DriverFamily::Pid, "PID", 500, kAutocenterFull, true},
    {DriverFamily::LogitechHidpp, "Logitech HID++", 250, 0, false},
    {DriverFamily::LogitechLg4ff, "Logitech lg4ff", 0, 0, false},
    {DriverFamily::LogitechNew, "new-lg4ff", 500, 0, false},
    {DriverFamily::Fanatec, "hid-fanatecff", 500, 0, false},
    {DriverFamily::Thrustmaster, "hid-tmff2", 125, 0, false},
    {DriverFamily::Simagic, "simagic-ff", 500, 0, false},
    {DriverFamily::Other, "other", 500, 0, false},
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

struct Release {
    long major = 0, minor = 0, patch = 0;
};

bool ParseRelease(const std::string& text, Release* r) {
    const char* p = text.c_str();
    char* end = nullptr;
    r->major = std::strtol(p, &end, 10);
    if (end == p || *end != '.') return false;
    p = end + 1;
    r->minor = std::strtol(p, &end, 10);
    if (end == p) return false;
    r->patch = 0;
    if (*end == '.') {
        p = end + 1;
        r->patch = std::strtol(p, &end, 10);
        if (end == p) r->patch = 0;
    }
    return true;
}

}  // namespace

const DriverFamilyTraits& TraitsOf(DriverFamily family) {
    for (const DriverFamilyTraits& t : kTraits)
        if (t.family == family) return t;
    return kTraits[sizeof(kTraits) / sizeof(kTraits[0]) - 1];
}

DriverFamily FamilyOfDriver(const std::string& driver, const std::string& module) {
    // The module tells the out-of-tree Logitech driver apart: it keeps the mainline driver's name.
    if (Contains(module, "logitech_new") || Contains(module, "logitech-new")) return DriverFamily::LogitechNew;
    if (driver == "logitech-hidpp-device") return DriverFamily::LogitechHidpp;
    if (driver == "logitech") return DriverFamily::LogitechLg4ff;
    if (Contains(driver, "fanatec") || Contains(module, "fanatec")) return DriverFamily::Fanatec;
    if (Contains(driver, "tmff2") || Contains(module, "tmff")) return DriverFamily::Thrustmaster;
    if (Contains(driver, "simagic") || Contains(module, "simagic")) return DriverFamily::Simagic;
    // A force-feedback node under the generic HID driver is the PID driver's.
    if (driver == "hid-generic" || Contains(driver, "pidff")) return DriverFamily::Pid;
    return DriverFamily::Other;
}

bool PidPlaysNothingForEndless(const std::string& kernelRelease) {
    Release r;
    if (!ParseRelease(kernelRelease, &r)) return true;
    if (r.major != 6) return r.major < 6;
    if (r.minor >= 15) return false;
    switch (r.minor) {
        case 12: return r.patch < 24;
        case 13: return r.patch < 12;
        case 14: return r.patch < 3;
        default: return true;
    }
}

int KernelTickHz(const std::string& config, int fallback) {
    size_t at = 0;
    while ((at = config.find("CONFIG_HZ=", at)) != std::string::npos) {
        if (at == 0 || config[at - 1] == '\n') {
            const long hz = std::strtol(config.c_str() + at + 10, nullptr, 10);
            if (hz >= 24 && hz <= 10000) return static_cast<int>(hz);
        }
        at += 10;
    }
    return fallback;
}

int ChooseUpdateRate(int settingHz, int driverHz) {
    if (settingHz > 0) return settingHz < 100 ? 100 : settingHz > 1000 ? 1000 : settingHz;
    return driverHz < 1 ? 1000 : driverHz > 1000 ? 1000 : driverHz;
}
