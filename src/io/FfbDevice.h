#pragma once
// The seam below DirectInputFFB: DirectInput-shaped calls on a wheel, each returning a DirectInput
// result code. Backends: DirectInput on Windows, Linux force feedback on evdev, the virtual wheel.
#include "io/DiResult.h"
#include "io/Guid.h"
#include "io/UsbId.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using WindowHandle = void*;

// One enumerated force-feedback game controller.
struct DeviceInfo {
    Guid guid;         // instance GUID
    std::string name;  // product name, at most kMaxDeviceNameBytes bytes
    UsbId usb;         // vendor:product, where the platform says

    DeviceInfo() = default;
    DeviceInfo(const Guid& g, std::string n, UsbId u = {}) : guid(g), name(std::move(n)), usb(u) {}
};

inline constexpr size_t kMaxDeviceNameBytes = 259;  // 260 with the terminator

// The constant-force effect as it is created: one axis (X), endless, full gain, no trigger.
// A positive magnitude pushes the wheel towards positive X (to the right), as in DirectInput.
struct ConstantForceParams {
    uint32_t flags = 0x12;                // cartesian coordinates, axes given as object offsets
    uint32_t duration = 0xFFFFFFFF;       // endless
    uint32_t samplePeriod = 0;            // device default
    uint32_t gain = 10000;                // full
    uint32_t triggerButton = 0xFFFFFFFF;  // none
    uint32_t triggerRepeatInterval = 0;
    uint32_t axisOffset = 0;  // the X axis of the joystick data format
    int32_t direction = 0;
    uint32_t startDelay = 0;
    int32_t magnitude = 0;  // -10000..10000
};

class IFfbEffect {
public:
    virtual ~IFfbEffect() = default;
    virtual DiResult Start(uint32_t iterations, uint32_t flags) = 0;
    virtual DiResult Stop() = 0;
    virtual DiResult Unload() = 0;
    // Changes the type-specific parameters only: the new constant magnitude.
    virtual DiResult SetMagnitude(int32_t magnitude) = 0;
    // Every force-loop tick, after the update if there was one: an effect that has to be restarted
    // before it runs out does so here, with one device call at most. kFalse: nothing to do.
    virtual DiResult KeepAlive(uint32_t /*nowMs*/) { return di::kFalse; }
};

// What is known of the driver behind an opened wheel.
struct WheelDriverFacts {
    std::string summary;      // "<name> (<vid>:<pid>) on <driver>, kernel <release>"; empty: unknown
    int updateRateHz = 1000;  // the most updates a second the driver takes without harm
    std::string note;         // a workaround in use, for the log; empty: none
};

class IFfbDevice {
public:
    virtual ~IFfbDevice() = default;
    // The standard joystick data format.
    virtual DiResult SetDataFormat() = 0;
    // flags: di::kCoop* values.
    virtual DiResult SetCooperativeLevel(WindowHandle window, uint32_t flags) = 0;
    virtual DiResult Acquire() = 0;
    virtual DiResult Unacquire() = 0;
    virtual DiResult CreateConstantForce(const ConstantForceParams& params, std::unique_ptr<IFfbEffect>* effect) = 0;
    virtual WheelDriverFacts DriverFacts() const { return {}; }
    // Whether Acquire sets the wheel's overall gain to full. Off unless the user asks: the gain
    // may hold a strength limit set with other tools, and Master Gain already scales the force.
    virtual void AllowGainWrite(bool /*allow*/) {}
};

// The input subsystem: lists attached force-feedback controllers and opens one by GUID.
class IFfbBackend {
public:
    virtual ~IFfbBackend() = default;
    // Appends the attached force-feedback game controllers, in the backend's order.
    virtual DiResult EnumDevices(std::vector<DeviceInfo>* devices) = 0;
    // di::kDeviceNotRegistered when no device of this backend has the GUID.
    virtual DiResult CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) = 0;
    // Input devices the last enumeration could not open for lack of permission (a wheel may be
    // among them); 0 where the platform does not say.
    virtual int DeniedDevices() const { return 0; }
};
