#pragma once
// The top of the main window: game connection, device choice and mode, window options, the
// telemetry-log row and the presets; the settings grid follows in the same window.
#include "base/WheelTestRequest.h"
#include "core/WheelTestCommand.h"
#include "gui/ClipMeter.h"
#include "gui/WheelbaseOfferRow.h"
#include "io/FfbDevice.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Config;
class DirectInputFFB;
class GameConnector;
class TelemetryLogger;
class FFBEngine;
class PresetFollower;
class StatusWatch;
struct EngineSettings;
class IGuiPlatform;
struct GraphData;
struct ButtonHotkeyState;

// GUI state kept between frames (main thread only).
struct MainPanelState {
    std::vector<DeviceInfo> devices;
    int selected_device = -1;
    int selected_preset = 0;
    bool first_preset_match_pending = true;
    uint32_t follower_applies_seen = 0;  // the automatic applies the selection has followed
    uint32_t button_applies_seen = 0;    // the presets applied from wheel buttons, likewise
    char new_preset_name[64] = {};
    std::string preset_label;
    // The corrections notice was closed while the list was at this version (a later import's
    // corrections show it again).
    unsigned corrections_dismissed_version = ~0u;
    float ui_scale_edit = 0.0f;  // the UI scale being dragged; 0: none
    WheelbaseOfferState wheelbase_offer;
    // The "Test wheel" button's requests, made on the first frame from the window's link.
    std::optional<WheelTestClient> wheel_test;
};

// What the window works on besides the settings record, handed in by the program.
struct MainWindowContext {
    IGuiPlatform& platform;
    int64_t now_ns = 0;
    Config& config;                       // the window changes it and saves it
    const PresetFollower& follower;       // the car being driven and the presets applied for it
    GameConnector& game;                  // the connection row
    DirectInputFFB& wheel;                // the device rows
    TelemetryLogger& telemetry;           // the logging row
    ButtonHotkeyState& buttons;           // the button rows' binding wait and last message
    WheelTestLink& wheel_test;            // the "Test wheel" button's requests and answers
    const StatusWatch* status = nullptr;  // the game's and the wheel's status lines; none: not shown
};

// The logging row's size text: kilobytes below 1,048,576 bytes, megabytes from there on.
std::string LogSizeText(std::size_t frames, std::size_t bytes);

// The "MainUI" window: main panel and settings grid. The window edits its own settings record
// (this thread's alone, no lock); the force loop gets a copy after the frame. The engine is only
// asked for resets.
void DrawMainWindow(EngineSettings& settings, FFBEngine& engine, MainPanelState& state, const GraphData& graphs,
                    const MainWindowContext& ctx);

// The panel alone, inside an open window.
// `meter`, when given, adds the live clipping row under the device rows.
void DrawMainPanel(EngineSettings& settings, MainPanelState& state, const MainWindowContext& ctx,
                   const ClipMeter* meter = nullptr);
