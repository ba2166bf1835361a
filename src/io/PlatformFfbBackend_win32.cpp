#include "io/DeviceDirectory.h"
#include "io/DirectInputBackend_win32.h"

#include "logging/Logger.h"

std::unique_ptr<IFfbBackend> CreatePlatformFfbBackend() {
    DiResult rc = 0;
    std::unique_ptr<DirectInputBackend> backend = DirectInputBackend::Create(&rc);
    if (!backend) {
        // The virtual wheel is still offered; say why no hardware wheel will be listed.
        Logger::Instance().LogFile("[DI] Failed to create DirectInput8 interface. (0x%08X)", static_cast<unsigned>(rc));
    }
    return backend;
}
