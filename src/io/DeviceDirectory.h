#pragma once
// All wheels Rimtor can drive: the platform's force-feedback controllers first, in the platform's
// order, then the virtual wheel, always last.
#include "io/FfbDevice.h"
#include "io/VirtualWheel.h"

#include <memory>
#include <string>

class DeviceDirectory final : public IFfbBackend {
public:
    // `platform` may be null (no hardware backend on this system).
    DeviceDirectory(std::unique_ptr<IFfbBackend> platform, std::shared_ptr<VirtualWheel> wheel);

    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override;
    DiResult CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) override;
    int DeniedDevices() const override { return m_platform ? m_platform->DeniedDevices() : 0; }

private:
    std::unique_ptr<IFfbBackend> m_platform;
    VirtualWheelBackend m_virtual;
};

// The hardware backend of this platform: Linux force feedback, or DirectInput on Windows.
// Null when the platform's input subsystem cannot be reached.
std::unique_ptr<IFfbBackend> CreatePlatformFfbBackend();

// For --list-wheels: this platform's force-feedback wheels, one entry each (GUID, name, and on
// Linux vid:pid, driver and update rate), then what could not be opened and why.
std::string PlatformWheelList();
