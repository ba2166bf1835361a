/*
 * Turns wheel button presses into program actions. Poll drains the reader and passes each press to
 * OnPress, which either completes a pending binding or looks up the bound action and runs it. The
 * action helpers change the settings, configuration or log and return a text, which is logged and
 * left in the shared state with its time. A press bound to nothing changes no state and is not
 * counted.
 */
#include "core/ButtonHotkeys.h"

#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "io/RememberedWheel.h"
#include "io/VirtualWheel.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"
#include "settings/EngineSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// When two actions share a button, the one with the lower enum value wins, as the search stops at
// the first match.
std::optional<ButtonAction> BoundAction(const ButtonBindings& bindings, const ButtonPress& press) {
    for (int i = 0; i < kButtonActionCount; ++i) {
        const std::optional<ButtonBinding>& b = bindings.Get(static_cast<ButtonAction>(i));
        if (b && b->code == press.code && SameWheel(StringToGuid(b->wheel), press.wheel))
            return static_cast<ButtonAction>(i);
    }
    return std::nullopt;
}

std::string StepGain(Config& cfg, EngineSettings& settings, float step) {
    const SettingDef* def = FindSetting("gain");
    const float lo = def ? def->panel.min : 0.0f;
    const float hi = def ? def->panel.max : 2.0f;
    // Whole percent, so that repeated steps land on 75 %, not 74.99999 %.
    const float next = std::round((settings.gain + step) * 100.0f) / 100.0f;
    // Clamped after rounding, so a step at either end of the range leaves the gain at the limit.
    settings.gain = std::clamp(next, lo, hi);
    cfg.RequestSave();
    char text[48];
    std::snprintf(text, sizeof text, "master gain %.0f %%", settings.gain * 100.0f);
    return text;
}

std::string StepPreset(Config& cfg, ButtonHotkeyState& state, EngineSettings& settings, int direction) {
    const int count = static_cast<int>(cfg.presets.size());
    if (count == 0) return "no presets";
    // The panel's selection counts while it is a valid index; otherwise the preset last applied by
    // name is looked up, and a negative result means there is no current one.
    int current = state.panel_preset >= 0 && state.panel_preset < count ? state.panel_preset
                                                                        : cfg.FindBoundPreset(cfg.last_preset_name);
    int next;
    if (current < 0) {
        // Without a current preset, next starts at the first and previous at the last.
        next = direction > 0 ? 0 : count - 1;
    } else {
        // Adding count before the second modulo keeps the index from going negative: with 5
        // presets, stepping back from 0 gives -1, then 4. Stepping forward from 4 gives 0.
        next = ((current + direction) % count + count) % count;
    }
    // As the preset panel applies one: the settings, last_preset_name, the save.
    cfg.ApplyPreset(next, settings);
    // Counted separately because the index may not change: with a single preset, each press
    // applies index 0 again.
    ++state.preset_applies;
    state.applied_preset = next;
    state.panel_preset = next;
    return "preset " + cfg.presets[static_cast<size_t>(next)].name;
}

std::string Marker(TelemetryLogger& logger) {
    // A request while no log runs would mark the first frame of some later log instead.
    if (!logger.IsLogging()) return "marker not recorded (no telemetry log running)";
    logger.RequestMarker();
    return "marker set in the telemetry log";
}

std::string ToggleLog(Config& cfg, EngineSettings& settings) {
    // The window's START LOGGING / STOP LOG: the switch reaches the force loop through the log
    // request the main loop publishes from auto_start_logging.
    cfg.auto_start_logging = !cfg.auto_start_logging;
    cfg.Save(settings);
    return cfg.auto_start_logging ? "telemetry log on (records while you drive)" : "telemetry log off";
}

}  // namespace

Guid WheelForButtons(const std::string& lastDeviceGuid) {
    const Guid g = StringToGuid(lastDeviceGuid);
    // The virtual wheel is turned into the zero GUID, which SameWheel matches with nothing.
    return g == kVirtualWheelGuid ? Guid{} : g;
}

bool SameWheel(const Guid& a, const Guid& b) {
    // Has to precede the equality test, or two zero GUIDs would count as the same wheel.
    if (a.IsZero() || b.IsZero()) return false;
    if (a == b) return true;
    // Asked in both directions, so the answer does not depend on argument order. Each list holds
    // one device, so index 0 means it was found.
    return FindRememberedWheel({DeviceInfo{a, {}}}, b).index == 0 ||
           FindRememberedWheel({DeviceInfo{b, {}}}, a).index == 0;
}

bool ButtonHotkeys::OnPress(const ButtonPress& press, EngineSettings& settings, TelemetryLogger& logger,
                            int64_t nowNs) {
    Config& cfg = m_config;
    ButtonHotkeyState& state = m_state;
    const std::string button = ButtonName(press.code);
    std::string message;
    // A pending binding takes the press before any lookup, so a button that already has an action
    // is bound here and does not run it. A negative value means no binding is pending.
    if (state.binding_action >= 0 && state.binding_action < kButtonActionCount) {
        const auto action = static_cast<ButtonAction>(state.binding_action);
        cfg.button_bindings.Bind(action, ButtonBinding{GuidToString(press.wheel), press.code});
        // Cleared at once, so the next press is handled as an ordinary one again.
        state.binding_action = -1;
        cfg.Save(settings);
        message = button + " bound to: " + ButtonActionLabel(action);
    } else {
        const std::optional<ButtonAction> action = BoundAction(cfg.button_bindings, press);
        if (!action) return false;  // a button for the game
        std::string done;
        switch (*action) {
            case ButtonAction::MasterGainUp: done = StepGain(cfg, settings, kGainStep); break;
            case ButtonAction::MasterGainDown: done = StepGain(cfg, settings, -kGainStep); break;
            case ButtonAction::NextPreset: done = StepPreset(cfg, state, settings, 1); break;
            case ButtonAction::PreviousPreset: done = StepPreset(cfg, state, settings, -1); break;
            case ButtonAction::Marker: done = Marker(logger); break;
            case ButtonAction::ToggleLog: done = ToggleLog(cfg, settings); break;
        }
        message = button + ": " + done;
    }
    // The message goes in as an argument, since it can contain percent signs, as in "master gain
    // 75 %", that would otherwise be read as format codes.
    Logger::Instance().Log("[Buttons] %s", message.c_str());
    state.message = message;
    state.message_at_ns = nowNs;
    return true;
}

int ButtonHotkeys::Poll(ButtonReader& reader, EngineSettings& settings, TelemetryLogger& logger, int64_t nowNs) {
    int done = 0;
    ButtonPress press;
    // Presses bound to nothing are taken from the reader as well, but only handled ones add to the
    // result.
    while (reader.Take(&press))
        if (OnPress(press, settings, logger, nowNs)) ++done;
    return done;
}
