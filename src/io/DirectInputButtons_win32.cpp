// The wheel's buttons on Windows: a DirectInput device object of its own for the selected
// wheel, polled for its state at the non-exclusive background level.
#include "io/ButtonSource.h"
#include "io/PolledButtons.h"

// Has to come before dinput.h, which picks its interface declarations from this macro; the same
// value goes to DirectInput8Create below.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstdio>
#include <cstring>

namespace {

// Goes field by field, while CreatePad copies the whole struct back with memcpy, so Guid must keep
// the size and layout of GUID.
Guid FromGuid(const GUID& g) {
    Guid out;
    out.Data1 = g.Data1;
    out.Data2 = g.Data2;
    out.Data3 = g.Data3;
    std::memcpy(out.Data4, g.Data4, sizeof(out.Data4));
    return out;
}

// `context` is the vector that EnumDevices passes through. Entries carry the GUID and an empty
// name; if push_back throws, the list keeps what was gathered so far.
BOOL CALLBACK OnDevice(LPCDIDEVICEINSTANCEW instance, LPVOID context) {
    auto* devices = static_cast<std::vector<DeviceInfo>*>(context);
    try {
        devices->push_back(DeviceInfo{FromGuid(instance->guidInstance), std::string()});
    } catch (...) {
        return DIENUM_STOP;  // no exception may cross into DirectInput
    }
    return DIENUM_CONTINUE;
}

// Owns the one device reference it is constructed with and gives it back in the destructor.
class DirectInputPad final : public IButtonPad {
public:
    explicit DirectInputPad(IDirectInputDevice8W* device) : m_device(device) {}
    ~DirectInputPad() override { m_device->Release(); }

    // This format lays the state out as DIJOYSTATE2, the struct GetButtons reads; change both
    // together.
    DiResult SetDataFormat() override { return m_device->SetDataFormat(&c_dfDIJoystick2); }
    DiResult SetCooperativeLevel(WindowHandle window, uint32_t flags) override {
        return m_device->SetCooperativeLevel(static_cast<HWND>(window), flags);
    }
    DiResult Acquire() override { return m_device->Acquire(); }
    DiResult Unacquire() override { return m_device->Unacquire(); }
    DiResult Poll() override { return m_device->Poll(); }
    // On failure `buttons` is left untouched, so the caller must check the code before using it.
    DiResult GetButtons(uint8_t (&buttons)[kPadButtons]) override {
        DIJOYSTATE2 state{};
        HRESULT rc = m_device->GetDeviceState(sizeof(state), &state);
        if (SUCCEEDED(rc)) std::memcpy(buttons, state.rgbButtons, kPadButtons);
        return rc;
    }

private:
    IDirectInputDevice8W* m_device;
};

class DirectInputPadBackend final : public IButtonPadBackend {
public:
    explicit DirectInputPadBackend(IDirectInput8W* directInput) : m_directInput(directInput) {}
    ~DirectInputPadBackend() override { m_directInput->Release(); }

    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override {
        return m_directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &OnDevice, devices, DIEDFL_ATTACHEDONLY);
    }
    DiResult CreatePad(const Guid& guid, std::unique_ptr<IButtonPad>* pad) override {
        GUID g;
        std::memcpy(&g, &guid, sizeof(g));
        IDirectInputDevice8W* created = nullptr;
        HRESULT rc = m_directInput->CreateDevice(g, &created, nullptr);
        // A success code with a null device becomes E_FAIL, so success always means that *pad was
        // set.
        if (FAILED(rc) || !created) return FAILED(rc) ? rc : E_FAIL;
        *pad = std::make_unique<DirectInputPad>(created);
        return rc;
    }

private:
    IDirectInput8W* m_directInput;
};

}  // namespace

// If DirectInput cannot be created, the source is still returned, built around a null backend.
std::unique_ptr<IButtonSource> CreatePlatformButtonSource(WindowHandle window) {
    IDirectInput8W* directInput = nullptr;
    HRESULT hr = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                    reinterpret_cast<void**>(&directInput), nullptr);
    std::unique_ptr<IButtonPadBackend> backend;
    if (SUCCEEDED(hr) && directInput) backend = std::make_unique<DirectInputPadBackend>(directInput);
    return std::make_unique<PolledButtonSource>(std::move(backend), window);
}

// Codes count from 0 and names from 1: code 0 gives "Button 1".
std::string ButtonName(uint32_t code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Button %u", code + 1);
    return buf;
}
