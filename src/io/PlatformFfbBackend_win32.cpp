/*
 * Creates a DirectInput backend, either to hand to the caller or to list its wheels as text. Each
 * call makes a backend of its own, and the list's is released on return. A failed creation gives a
 * null pointer in the first case and a message with the result code in the second.
 */
#include "io/DeviceDirectory.h"
#include "io/DirectInputBackend_win32.h"

#include "logging/Logger.h"

#include <cstdio>

std::unique_ptr<IFfbBackend> CreatePlatformFfbBackend() {
    DiResult rc = 0;
    std::unique_ptr<DirectInputBackend> backend = DirectInputBackend::Create(&rc);
    if (!backend) {
        // The virtual wheel is still offered; say why no hardware wheel will be listed.
        Logger::Instance().LogFile("[DI] Failed to create DirectInput8 interface. (0x%08X)", static_cast<unsigned>(rc));
    }
    // Null after a failed creation, so the caller has to check it.
    return backend;
}

std::string PlatformWheelList() {
    DiResult rc = 0;
    std::unique_ptr<DirectInputBackend> backend = DirectInputBackend::Create(&rc);
    if (!backend) {
        char buf[80];
        std::snprintf(buf, sizeof(buf), "DirectInput could not be reached (0x%08X).\n", static_cast<unsigned>(rc));
        return buf;
    }
    std::vector<DeviceInfo> devices;
    backend->EnumDevices(&devices);
    std::string out;
    for (const DeviceInfo& d : devices)
        out += GuidToString(d.guid) + "  " + d.name + "\n    DirectInput, updates at 1000/s\n";
    out += std::to_string(devices.size()) + " wheel(s) listed.\n";
    return out;
}
