#pragma once
// The wheel's buttons as hotkeys, carried out on the main thread in both modes: the presses the
// button thread queued (io/ButtonReader.h) become the bound actions (config/ButtonBindings.h),
// or, while the window waits for "Press a button", the new binding. Each action is logged and
// kept as the window's two-second message.
#include "config/ButtonBindings.h"
#include "io/ButtonReader.h"

#include <cstdint>
#include <string>

class Config;
struct EngineSettings;
class TelemetryLogger;

class ButtonHotkeys {
public:
    // The presets, the logging switch and the file the actions change and save.
    explicit ButtonHotkeys(Config& config) : m_config(config) {}

    // Carries out every queued press; returns how many did something.
    int Poll(ButtonReader& reader, EngineSettings& settings, TelemetryLogger& logger, int64_t nowNs);
    // One press. True when it bound a button or carried out an action.
    bool OnPress(const ButtonPress& press, EngineSettings& settings, TelemetryLogger& logger, int64_t nowNs);

    // The gain step of a press, and where it stops (Master Gain's panel range).
    static constexpr float kGainStep = 0.05f;

    // What the window shows and sets about the buttons (main thread).
    ButtonHotkeyState& State() { return m_state; }

private:
    Config& m_config;
    ButtonHotkeyState m_state;
};

// The wheel whose buttons to read for config.ini's last_device_guid: none for an empty text and
// for the virtual wheel, which has no buttons (its search would scan the input nodes forever).
Guid WheelForButtons(const std::string& lastDeviceGuid);

// Whether two wheel GUIDs name the same wheel (the same GUID, the older Linux form of it, or
// the same base in another mode).
bool SameWheel(const Guid& a, const Guid& b);
