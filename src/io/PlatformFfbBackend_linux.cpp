/*
 * Builds an evdev backend on the kernel interface, to hand over or to list.
 */
#include "io/DeviceDirectory.h"
#include "io/EvdevBackend.h"

std::unique_ptr<IFfbBackend> CreatePlatformFfbBackend() {
    return std::make_unique<EvdevBackend>(CreateKernelEvdevSys());
}

std::string PlatformWheelList() { return EvdevBackend(CreateKernelEvdevSys()).ListText(); }
