// Prints "<GUID> <name>" for every force-feedback wheel the kernel offers, found the way Rimtor
// finds them (same backend, same GUID), so a test can name the wheel in config.ini.
#include "io/DeviceDirectory.h"
#include "io/Guid.h"

#include <cstdio>
#include <vector>

int main() {
    std::vector<DeviceInfo> devices;
    CreatePlatformFfbBackend()->EnumDevices(&devices);
    for (const DeviceInfo& d : devices) std::printf("%s %s\n", GuidToString(d.guid).c_str(), d.name.c_str());
    return 0;
}
