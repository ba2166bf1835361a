/*
 * Joins the platform's wheels and the virtual wheel behind one backend interface, sending each
 * creation to its owner by GUID.
 */
#include "io/DeviceDirectory.h"

DeviceDirectory::DeviceDirectory(std::unique_ptr<IFfbBackend> platform, std::shared_ptr<VirtualWheel> wheel)
    : m_platform(std::move(platform)), m_virtual(std::move(wheel)) {}

DiResult DeviceDirectory::EnumDevices(std::vector<DeviceInfo>* devices) {
    // A failing hardware scan still leaves the virtual wheel to choose.
    if (m_platform) m_platform->EnumDevices(devices);
    // The hardware scan's result is dropped; the caller sees the virtual wheel's.
    return m_virtual.EnumDevices(devices);
}

DiResult DeviceDirectory::CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) {
    if (guid == kVirtualWheelGuid) return m_virtual.CreateDevice(guid, device);
    if (!m_platform) return di::kDeviceNotRegistered;
    return m_platform->CreateDevice(guid, device);
}
