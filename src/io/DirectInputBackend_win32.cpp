/*
 * Wraps DirectInput 8 in the backend, device and effect interfaces of the wheel code. Create()
 * obtains the DirectInput object, EnumDevices() fills a list through a callback, and
 * CreateDevice() yields a device that in turn creates constant-force effects. Each wrapper owns
 * one COM reference and releases it in its destructor. Result codes pass through unchanged, except
 * that a device or effect creation that succeeds without giving an object becomes di::kFail.
 */
#include "io/DirectInputBackend_win32.h"

// Has to stand before dinput.h, which picks its declarations by it; Create() passes the same value
// on.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstring>

// 80 bytes is the size with 8-byte pointers, padding included; a 32-bit build stops here.
static_assert(sizeof(DIEFFECT) == 80, "the effect record the wheel drivers expect");
// ToGuid() copies the raw bytes across and needs equal sizes.
static_assert(sizeof(GUID) == sizeof(Guid));

namespace {

GUID ToGuid(const Guid& g) {
    GUID out;
    std::memcpy(&out, &g, sizeof(out));
    return out;
}

Guid FromGuid(const GUID& g) {
    Guid out;
    out.Data1 = g.Data1;
    out.Data2 = g.Data2;
    out.Data3 = g.Data3;
    std::memcpy(out.Data4, g.Data4, sizeof(out.Data4));
    return out;
}

// The product name in the system's ANSI code page, cut to the bytes the device list keeps.
std::string AnsiName(const WCHAR* name) {
    char buf[kMaxDeviceNameBytes * 2 + 2] = {};
    // The length -1 takes in the terminating null, so buf can be read as a C string; a result of 0
    // means the conversion failed and leaves the name empty.
    int n = WideCharToMultiByte(CP_ACP, 0, name, -1, buf, static_cast<int>(sizeof(buf)), nullptr, nullptr);
    std::string out = n > 0 ? std::string(buf) : std::string();
    if (out.size() > kMaxDeviceNameBytes) out.resize(kMaxDeviceNameBytes);
    return out;
}

// DirectInput calls this once for each device it finds while EnumDevices() runs. The context is
// the caller's vector, which is appended to and not cleared.
BOOL CALLBACK OnDevice(LPCDIDEVICEINSTANCEW instance, LPVOID context) {
    auto* devices = static_cast<std::vector<DeviceInfo>*>(context);
    try {
        devices->push_back(DeviceInfo{FromGuid(instance->guidInstance), AnsiName(instance->tszProductName),
                                      UsbIdFromProductGuid(FromGuid(instance->guidProduct))});
    } catch (...) {
        // Out of memory: the list ends here; no exception may cross into DirectInput.
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

class DirectInputEffect final : public IFfbEffect {
public:
    // Takes over the caller's reference without an AddRef.
    explicit DirectInputEffect(IDirectInputEffect* effect) : m_effect(effect) {}
    ~DirectInputEffect() override { m_effect->Release(); }

    DiResult Start(uint32_t iterations, uint32_t flags) override { return m_effect->Start(iterations, flags); }
    DiResult Stop() override { return m_effect->Stop(); }
    DiResult Unload() override { return m_effect->Unload(); }

    DiResult SetMagnitude(int32_t magnitude) override {
        // Only the type-specific block changes; every other field stays 0 and is not applied.
        DICONSTANTFORCE force{magnitude};
        DIEFFECT params{};
        // DirectInput tells the structure's version by its size and refuses a wrong one.
        params.dwSize = sizeof(DIEFFECT);
        params.cbTypeSpecificParams = sizeof(DICONSTANTFORCE);
        params.lpvTypeSpecificParams = &force;
        return m_effect->SetParameters(&params, DIEP_TYPESPECIFICPARAMS);
    }

private:
    IDirectInputEffect* m_effect;
};

class DirectInputDevice final : public IFfbDevice {
public:
    explicit DirectInputDevice(IDirectInputDevice8W* device) : m_device(device) {}
    ~DirectInputDevice() override { m_device->Release(); }

    // Needed before Acquire(), which fails on a device without a data format.
    DiResult SetDataFormat() override { return m_device->SetDataFormat(&c_dfDIJoystick); }
    DiResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override {
        return m_device->SetCooperativeLevel(static_cast<HWND>(window), flags);
    }
    DiResult Acquire() override { return m_device->Acquire(); }
    DiResult Unacquire() override { return m_device->Unacquire(); }

    DiResult CreateConstantForce(const ConstantForceParams& p, std::unique_ptr<IFfbEffect>* effect) override {
        // These arrays and the force block need to live only until CreateEffect() returns; the
        // effect keeps no pointer to them.
        DWORD axes[1] = {p.axisOffset};
        LONG direction[1] = {p.direction};
        DICONSTANTFORCE force{p.magnitude};
        DIEFFECT params{};
        params.dwSize = sizeof(DIEFFECT);
        params.dwFlags = p.flags;
        params.dwDuration = p.duration;
        params.dwSamplePeriod = p.samplePeriod;
        params.dwGain = p.gain;
        params.dwTriggerButton = p.triggerButton;
        params.dwTriggerRepeatInterval = p.triggerRepeatInterval;
        params.cAxes = 1;
        params.rgdwAxes = axes;
        params.rglDirection = direction;
        params.lpEnvelope = nullptr;
        params.cbTypeSpecificParams = sizeof(DICONSTANTFORCE);
        params.lpvTypeSpecificParams = &force;
        params.dwStartDelay = p.startDelay;
        IDirectInputEffect* created = nullptr;
        HRESULT rc = m_device->CreateEffect(GUID_ConstantForce, &params, &created, nullptr);
        // A failure code goes back as it came, and *effect stays untouched.
        if (FAILED(rc) || !created) return FAILED(rc) ? rc : di::kFail;
        *effect = std::make_unique<DirectInputEffect>(created);
        // May be a success other than di::kOk, which a test for equality with di::kOk would
        // misread as a failure.
        return rc;
    }

private:
    IDirectInputDevice8W* m_device;
};

}  // namespace

DirectInputBackend::DirectInputBackend(IDirectInput8W* directInput) : m_directInput(directInput) {}

DirectInputBackend::~DirectInputBackend() {
    if (m_directInput) m_directInput->Release();
}

std::unique_ptr<DirectInputBackend> DirectInputBackend::Create(DiResult* rc) {
    IDirectInput8W* directInput = nullptr;
    HRESULT hr = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                    reinterpret_cast<void**>(&directInput), nullptr);
    // Reported before the checks, so that the caller can learn why it gets null.
    if (rc) *rc = hr;
    if (FAILED(hr) || !directInput) return nullptr;
    return std::make_unique<DirectInputBackend>(directInput);
}

DiResult DirectInputBackend::EnumDevices(std::vector<DeviceInfo>* devices) {
    // Only force-feedback game controllers attached now are listed. The scan is synchronous:
    // OnDevice() has handled the last device when this returns, so the vector need not outlive the
    // call.
    return m_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &OnDevice, devices,
                                      DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK);
}

DiResult DirectInputBackend::CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) {
    IDirectInputDevice8W* created = nullptr;
    HRESULT rc = m_directInput->CreateDevice(ToGuid(guid), &created, nullptr);
    // As with effects, *device is written only on success; the wrapper then owns the new
    // reference.
    if (FAILED(rc) || !created) return FAILED(rc) ? rc : di::kFail;
    *device = std::make_unique<DirectInputDevice>(created);
    return rc;
}
