#pragma once
// Linux force feedback (/dev/input/event*) behind the wheel seam: force-feedback devices that play
// FF_CONSTANT, opened read-write, one constant-force effect uploaded with EVIOCSFF and updated by
// re-uploading it under its id. Kernel errors are mapped onto DirectInput's result codes.
#include "io/EvdevSys.h"
#include "io/FfbDevice.h"

#include <memory>
#include <string>

// What the exclusive cooperative level does with EVIOCGRAB.
//  Probe: grab and release at once. A wheel grabbed by another program is refused (EBUSY), so the
//         selection falls back to shared mode, but Rimtor never keeps the grab: a grab withholds
//         every input event of the wheel from all other readers, and the game must still read the
//         steering axis.
//  Hold:  keep the grab while acquired (only for setups where the game reads the wheel another way).
enum class EvdevGrabPolicy { Probe, Hold };

class EvdevBackend final : public IFfbBackend {
public:
    explicit EvdevBackend(std::shared_ptr<IEvdevSys> sys, EvdevGrabPolicy policy = EvdevGrabPolicy::Probe);

    DiResult EnumDevices(std::vector<DeviceInfo>* devices) override;
    DiResult CreateDevice(const Guid& guid, std::unique_ptr<IFfbDevice>* device) override;
    int DeniedDevices() const override { return m_lastDeniedCount; }
    // For --list-wheels: every force-feedback node with its GUID, name, vid:pid, driver and update
    // rate, then how many could not be opened and why.
    std::string ListText();

private:
    std::shared_ptr<IEvdevSys> m_sys;
    EvdevGrabPolicy m_policy;
    int m_lastDeniedCount = 0;
};

// The force-feedback wheels attached now with their event nodes, in node order (the list
// EnumDevices gives), for readers of a wheel's other events (its buttons).
struct EvdevWheelNode {
    std::string path;
    DeviceInfo info;
};
std::vector<EvdevWheelNode> ListEvdevWheels(IEvdevSys& sys);

// errno (positive) onto DirectInput's result codes.
DiResult ErrnoToDiResult(int err);

// The instance GUID of an evdev wheel: the same for the same wheel across reboots, re-plugs,
// event-node renumbering and firmware updates. Data1 = vendor << 16 | product, Data2 = bus type,
// Data3 = 0 (older GUIDs held input_id.version there: see RememberedWheel.h), Data4 = a 64-bit
// hash of the unique id (and of `duplicateIndex`, which tells apart identical wheels without a
// unique id, counted in node order).
Guid EvdevGuid(uint16_t bus, uint16_t vendor, uint16_t product, const std::string& uniq, int duplicateIndex);

// DirectInput magnitude (-10000..10000) onto the kernel's constant level (-0x7FFF..0x7FFF).
int16_t EvdevLevel(int32_t magnitude);
