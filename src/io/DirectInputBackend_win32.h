#pragma once
// DirectInput 8 behind the wheel seam: the system's force-feedback game controllers, opened by
// instance GUID, with the standard joystick data format and one constant-force effect on X.
#include "io/FfbDevice.h"

#include <memory>

struct IDirectInput8W;

class DirectInputBackend final : public IFfbBackend {
public:
    // Takes over one reference to `directInput`.
    explicit DirectInputBackend(IDirectInput8W* directInput);
    ~DirectInputBackend() override;
    DirectInputBackend(const DirectInputBackend&) = delete;
    DirectInputBackend& operator=(const DirectInputBackend&) = delete;

    // The DirectInput 8 interface of this module; null and the result code in *rc on failure.
    static std::unique_ptr<DirectInputBackend> Create(DiResult* rc = nullptr);

    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override;
    DiResult CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) override;

private:
    IDirectInput8W* m_directInput;
};
