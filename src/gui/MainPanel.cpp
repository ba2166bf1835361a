/*
 * Draws the main window's controls from top to bottom, once per frame: connection, wheel,
 * clipping, window options, logging, button rows and presets. DrawMainWindow places the window and
 * calls DrawMainPanel, then the settings panel. The row functions reach the configuration, the
 * game connector, the wheel and the logger through MainWindowContext and act on a click in the
 * same frame. What must outlive a frame, such as the device list, the selections and half-finished
 * edits, sits in MainPanelState. The selections are list indices with -1 for none, so a list that
 * changes needs its index checked or set again.
 */
#include "gui/MainPanel.h"

#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/DriverStatus.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "gui/ButtonRows.h"
#include "gui/FileDialog.h"
#include "gui/GraphData.h"
#include "gui/IGuiPlatform.h"
#include "gui/ItemProbe.h"
#include "gui/RowWidgets.h"
#include "gui/SettingsPanel.h"
#include "gui/UiScale.h"
#include "gui/WheelTestRow.h"
#include "gui/WindowGeometry.h"
#include "io/DirectInputFFB.h"
#include "io/RememberedWheel.h"
#include "io/WheelModeText.h"
#include "logging/TelemetryLogger.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Speaks for the last submitted item, so the call must follow its widget directly. NoteItem and
// NoteText submit nothing and may stand between. The text goes through "%s", so a percent sign in
// it is printed as it is.
void Tip(const char* text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::SetTooltip("%s", text);
    NoteText("##Tooltip", text);
}

// The reason and the next step under a status row, wrapped to the window, when there is one.
void StatusLine(const std::string& text) {
    if (text.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.75f, 0.4f, 1.0f));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
    NoteItem("##StatusLine");
}

// CalcTextSize with `true` leaves out everything from "##" on, so an ID suffix such as
// "###UseForCar" adds no width. The padding is counted for both sides, as ImGui::Button does.
float ButtonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}
float CheckboxWidth(const char* label) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x;
}

// On the line of the last item when the next one, this wide, fits there, else on the next line:
// a narrow window (or a large UI scale) stacks the buttons instead of cutting them.
// `gap` < 0: the style's item spacing.
void SameLineIfFits(float nextWidth, float gap = -1.0f) {
    // Item rectangles are in screen coordinates while the content region is relative to the
    // window, so the window position is added. With the edge at 400, the last item ending at 300
    // and a spacing of 8, a width of 92 still fits and 93 wraps.
    const float rightEdge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float spacing = gap < 0.0f ? ImGui::GetStyle().ItemSpacing.x : gap;
    if (ImGui::GetItemRectMax().x + spacing + nextWidth <= rightEdge) ImGui::SameLine(0.0f, gap);
}

bool Button(const char* label, ImVec2 size = ImVec2(0, 0)) {
    const bool pressed = ImGui::Button(label, size);
    NoteItem(label);
    return pressed;
}

// A selection can be -1 or outlive the preset it named, so each use of it as an index into
// cfg.presets is guarded by this check.
bool ValidPreset(Config& cfg, int index) { return index >= 0 && index < static_cast<int>(cfg.presets.size()); }

// Exact, case-sensitive match; of presets with equal names the first wins. Returns -1 when none
// matches, which the callers take as "leave the selection alone".
int FindPreset(Config& cfg, const std::string& name) {
    for (size_t i = 0; i < cfg.presets.size(); ++i) {
        if (cfg.presets[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

std::string SourceLabel(GameSource source, const GameObjectNames& names) {
    switch (source) {
        case GameSource::GameObjects: return "(the game's shared memory)";
        case GameSource::Bridge: return "(through the Proton bridge)";
        case GameSource::MirrorFile: return "(from the file /dev/shm/" + names.data + ")";
        case GameSource::None: break;
    }
    return "";
}

// Values of config.ini and preset files that were corrected when read, listed until the driver
// dismisses them (a correction made later shows the notice again).
void LoadCorrectionNotice(Config& cfg, MainPanelState& s) {
    const std::vector<LoadCorrection>& corrections = cfg.LoadCorrections();
    if (corrections.empty() || s.corrections_dismissed_version == cfg.LoadCorrectionsVersion()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.75f, 0.4f, 1.0f));
    ImGui::TextWrapped(
        "%zu setting(s) read from config.ini or a preset file were out of range or unreadable "
        "and were corrected (saved that way on the next save):",
        corrections.size());
    for (const LoadCorrection& c : corrections) ImGui::BulletText("%s", Config::DescribeCorrection(c).c_str());
    ImGui::PopStyleColor();
    if (Button("Dismiss##LoadCorrections")) s.corrections_dismissed_version = cfg.LoadCorrectionsVersion();
    ImGui::Separator();
}

// The force loop owns the connection and its retries; the row only shows where it stands.
void ConnectionRow(GameConnector& game, const StatusWatch* status) {
    if (game.IsConnected()) {
        ImGui::TextColored(ImVec4(0, 1, 0, 1), "Connected to LMU");
        ImGui::SameLine();
        ImGui::TextDisabled("%s", SourceLabel(game.Source(), game.Names()).c_str());
        return;
    }
    ImGui::TextColored(ImVec4(1, 1, 0, 1), "Connecting to LMU...");
    const std::string reason = game.LastDisconnectReason();
    if (!reason.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled("lost: %s", reason.c_str());  // the reason may carry parentheses
    }
    if (status) StatusLine(status->GameText());
}

// The first listing selects the wheel config.ini remembers (or the same wheel in another
// firmware or mode: PickRememberedWheel).
void ListDevicesOnce(Config& cfg, DirectInputFFB& wheel, MainPanelState& s) {
    // An empty list is what triggers the listing, so it is repeated each frame until a device
    // turns up. After Unbind the list is still filled, so the remembered wheel is not taken again
    // at once.
    if (!s.devices.empty()) return;
    s.devices = wheel.EnumerateDevices();
    // Only fills a gap: an existing selection stays, and without a stored GUID nothing is picked.
    // This pick does not write last_device_guid; a choice in the combo does.
    if (s.selected_device != -1 || cfg.last_device_guid.empty()) return;
    const Guid wanted = DirectInputFFB::StringToGuid(cfg.last_device_guid);
    const int found = PickRememberedWheel(s.devices, wanted);
    if (found >= 0) {
        s.selected_device = found;
        wheel.SelectDevice(s.devices[static_cast<size_t>(found)]);
    }
}

void DeviceCombo(Config& cfg, DirectInputFFB& wheel, EngineSettings& settings, MainPanelState& s) {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.4f);
    // Relies on DeviceRows having checked the upper bound; only the lower one is tested here.
    const char* preview = s.selected_device >= 0 ? s.devices[s.selected_device].name.c_str() : "Select Device...";
    if (ImGui::BeginCombo("FFB Device", preview)) {
        for (size_t i = 0; i < s.devices.size(); ++i) {
            // The row number is the ID, so two devices with the same name stay separate entries.
            ImGui::PushID(static_cast<int>(i));
            const bool selected = static_cast<int>(i) == s.selected_device;
            if (ImGui::Selectable(s.devices[i].name.c_str(), selected)) {
                s.selected_device = static_cast<int>(i);
                wheel.SelectDevice(s.devices[i]);
                cfg.last_device_guid = DirectInputFFB::GuidToString(s.devices[i].guid);
                SaveConfiguration(cfg, settings);
            }
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    NoteItem("FFB Device");
    if (ImGui::IsItemHovered()) {
        // The driver behind the wheel in use and the rate it gets, as logged at selection.
        const std::string line = wheel.WheelLine();
        const std::string tip =
            "Select the DirectInput device to receive Force Feedback signals.\nTypically your steering wheel." +
            (line.empty() ? std::string() : "\n\nIn use: " + line);
        Tip(tip.c_str());
    }
}

// What the modes mean for the game's force feedback depends on the platform.
void DeviceModeLine(const DirectInputFFB& wheel) {
    // Reads the state from the wheel and not from the combo, so the line can still report an
    // active device when the list has no selection, as after Rescan.
    if (wheel.IsActive()) {
        const bool exclusive = wheel.IsExclusive();
        const WheelModeText mode = exclusive ? ExclusiveModeText() : SharedModeText();
        ImGui::TextColored(exclusive ? ImVec4(0.4f, 1, 0.4f, 1) : ImVec4(1, 1, 0.4f, 1), "%s", mode.label);
        NoteText("##DeviceMode", mode.label);
        Tip(mode.tooltip);
    } else {
        ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "No device selected.");
        Tip("Please select your steering wheel from the 'FFB Device' menu above.");
    }
    NoteItem("##DeviceMode");
}

// The wheel guards its device objects with its own mutex (the force loop only try-locks it), so
// a slow device open holds nothing the force loop waits for.
void DeviceRows(Config& cfg, DirectInputFFB& wheel, EngineSettings& settings, MainPanelState& s,
                WheelTestLink& wheelTest, const StatusWatch* status) {
    if (!s.wheel_test) s.wheel_test.emplace(wheelTest);
    ListDevicesOnce(cfg, wheel, s);
    // Must run before DeviceCombo, which indexes the list with this value: with 2 devices, an
    // index of 2 becomes -1.
    if (s.selected_device >= static_cast<int>(s.devices.size())) s.selected_device = -1;
    DeviceCombo(cfg, wheel, settings, s);

    SameLineIfFits(ButtonWidth("Rescan"));
    if (Button("Rescan")) {
        s.devices = wheel.EnumerateDevices();
        // The old index may point at another device in the new list, so the selection is dropped.
        // last_device_guid is left as it was.
        s.selected_device = -1;
    }
    Tip("Refresh the list of available DirectInput devices.");
    SameLineIfFits(ButtonWidth("Unbind"));
    if (Button("Unbind")) {
        wheel.ReleaseDevice();
        s.selected_device = -1;
    }
    Tip("Release the current device and disable FFB output.");
    WheelTestButton(*s.wheel_test, wheel);

    DeviceModeLine(wheel);
    if (status) StatusLine(status->DeviceText());
    WheelbaseOfferRows(cfg, wheel, settings, s.wheelbase_offer);
    WheelTestResultLine(*s.wheel_test);
}

// The window's text size; applied between frames (a new font), once the slider is let go.
void UiScaleRow(Config& cfg, EngineSettings& settings, MainPanelState& s) {
    // A ui_scale_edit above zero is a value being edited, and it is shown in place of the stored
    // one. Zero means no edit. Dragging therefore leaves cfg.ui_scale alone until the release.
    float scale = s.ui_scale_edit > 0.0f ? s.ui_scale_edit : cfg.ui_scale;
    if (scale == Config::kUiScaleUnset) scale = 1.0f;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float valueWidth = ValueTextWidth("%.2fx", Config::kMaxUiScale);
    const float track = Px(120);
    // Set apart from the check boxes it follows.
    SameLineIfFits(ImGui::CalcTextSize("UI Scale").x + spacing + track + spacing + valueWidth,
                   ImGui::GetFontSize() * 2);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("UI Scale");
    NoteItem("UI Scale");
    ImGui::SameLine();
    const SliderResult r = ValueSlider("##UI Scale", &scale, Config::kMinUiScale, Config::kMaxUiScale, "%.2fx",
                                       valueWidth, track);
    if (r.changed) s.ui_scale_edit = scale;
    if (r.hovered && !r.active) {
        ImGui::SetTooltip(
            "Size of the window's text and controls.\nStarts at the desktop's scale; "
            "the window grows or shrinks with it.");
    }
    // Let go after a drag, or a typed value entered (which the slider does not limit).
    if (s.ui_scale_edit > 0.0f && !r.active) {
        // Clamped before storing: a typed value above kMaxUiScale is stored as kMaxUiScale.
        // Setting the edit back to zero makes this block run once for each edit; otherwise the
        // configuration would be saved on every frame.
        cfg.ui_scale = std::clamp(s.ui_scale_edit, Config::kMinUiScale, Config::kMaxUiScale);
        s.ui_scale_edit = 0.0f;
        SaveConfiguration(cfg, settings);
    }
}

void WindowOptionRows(Config& cfg, EngineSettings& settings, MainPanelState& s, const MainWindowContext& ctx) {
    if (ImGui::Checkbox("Always on Top", &cfg.always_on_top)) {
        ctx.platform.SetAlwaysOnTop(cfg.always_on_top);
        SaveConfiguration(cfg, settings);
    }
    NoteItem("Always on Top");
    Tip("Keep the Rimtor window visible over other applications (including the game).");
    SameLineIfFits(CheckboxWidth("Graphs"));
    // The checkbox works on a copy, because SaveWindowGeometry below must still be told the old
    // mode. Switching graphs on saves the current rectangle as the normal size, then flips the
    // flag and resizes to win_w_large by win_h_large. Flipping first would store the normal size
    // under the graph mode.
    bool graphs = cfg.show_graphs;
    if (ImGui::Checkbox("Graphs", &graphs)) {
        // Each mode remembers its own size; the position is shared.
        ctx.platform.SaveWindowGeometry(cfg.show_graphs);
        cfg.show_graphs = graphs;
        const int w = graphs ? cfg.win_w_large : cfg.win_w_small;
        const int h = graphs ? cfg.win_h_large : cfg.win_h_small;
        ctx.platform.ResizeWindow(cfg.win_pos_x, cfg.win_pos_y, w, h);
        SaveConfiguration(cfg, settings);
    }
    NoteItem("Graphs");
    Tip("Show real-time physics and output graphs for debugging.\nIncreases window width.");
    UiScaleRow(cfg, settings, s);
}

// The START and STOP buttons only flip cfg.auto_start_logging and save; neither touches the
// logger. That gives three displays: switch off, switch on with a log running (REC), and switch on
// without one (ARMED), which is also where a failure text appears.
void LoggingRow(Config& cfg, TelemetryLogger& logger, EngineSettings& settings) {
    if (!cfg.auto_start_logging) {
        if (Button("START LOGGING", ImVec2(Px(120), 0))) {
            cfg.auto_start_logging = true;
            SaveConfiguration(cfg, settings);
        }
        Tip("Start recording high-frequency telemetry and FFB data\nto a compressed binary log (.bin) for the "
            "analyzer\n(Logs > Analyze last log).");
        ImGui::SameLine();
        ImGui::TextDisabled("(Diagnostics)");
        return;
    }
    if (Button("STOP LOG", ImVec2(Px(80), 0))) {
        cfg.auto_start_logging = false;  // the force loop ends the log when it takes the switch
        SaveConfiguration(cfg, settings);
    }
    Tip("Finish recording and save the log file.");
    ImGui::SameLine();
    if (logger.IsLogging()) {
        const double t = ImGui::GetTime();
        // The fraction of the second drives the blink: at 12.3 s the text is bright, at 12.7 s
        // dark, one full cycle per second.
        const bool firstHalf = t - std::floor(t) < 0.5;
        ImGui::TextColored(firstHalf ? ImVec4(1, 0, 0, 1) : ImVec4(0.6f, 0, 0, 1), "REC");
        Tip("Currently recording every force computation (400 Hz) with its telemetry.");
        ImGui::SameLine();
        const std::string size = LogSizeText(logger.FrameCount(), logger.BytesWritten());
        ImGui::TextUnformatted(size.c_str());
        ImGui::SameLine();
        if (Button("MARKER")) logger.RequestMarker();
        Tip("Add a timestamped marker to the log file to tag an interesting event.");
    } else {
        ImGui::TextColored(ImVec4(1, 0.8f, 0, 1), "ARMED");
        Tip("Waiting for driving to start...");
        const std::string failure = logger.Failure();
        if (!failure.empty()) {
            ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "%s", failure.c_str());
            NoteItem("Telemetry log failure");
        }
    }
}

// The presets that follow the car: bind the selected preset to the car being driven or to its
// class, and the bindings so far, each with its remove button.
void CarBindingRows(Config& cfg, EngineSettings& settings, const MainPanelState& s, const PresetFollower& car) {
    // Both binding buttons need a car to bind to and a valid preset to bind; without either they
    // are drawn disabled and cannot be pressed.
    const bool usable = car.HasCar() && ValidPreset(cfg, s.selected_preset);
    const std::string preset = ValidPreset(cfg, s.selected_preset) ? cfg.presets[s.selected_preset].name : "";
    ImGui::BeginDisabled(!usable);
    // The ID after "###" stays the same while the name shown changes.
    const std::string carLabel = (car.HasCar() ? "Use for this car (" + car.VehicleName() + ")"
                                               : std::string("Use for this car")) +
                                 "###UseForCar";
    if (ImGui::Button(carLabel.c_str())) cfg.BindCarPreset(car.VehicleName(), preset, settings);
    NoteItem("Use for this car");
    if (usable) Tip("Apply the selected preset whenever you drive this car.");
    const std::string classLabel = (car.HasCar() ? "Use for this class (" + car.ClassName() + ")"
                                                 : std::string("Use for this class")) +
                                   "###UseForClass";
    // Beside the car's button when both fit (car names can be long), else on a line of its own.
    SameLineIfFits(ButtonWidth(classLabel.c_str()));
    if (ImGui::Button(classLabel.c_str())) cfg.BindClassPreset(car.ClassName(), preset, settings);
    NoteItem("Use for this class");
    if (usable) Tip("Apply the selected preset to every car of this class that has no preset of its own.");
    ImGui::EndDisabled();

    // The loops only record which name was clicked, and the unbinding waits until both are done:
    // erasing a map entry while the range loop stands on it would invalidate its iterator.
    std::string removeCar;
    std::string removeClass;
    auto rows = [&cfg](const std::map<std::string, std::string>& bindings, const char* kind, std::string& remove) {
        for (const auto& [name, bound] : bindings) {
            // The kind is part of the ID, so a car and a class that share a name get separate
            // buttons: "Remove X" and "Remove class X".
            const std::string id = std::string("Remove ") + kind + name;
            ImGui::PushID(id.c_str());
            if (ImGui::SmallButton("Remove")) remove = name;
            NoteItem(id.c_str());
            ImGui::PopID();
            ImGui::SameLine();
            const bool missing = cfg.FindBoundPreset(bound) < 0;
            ImGui::Text("%s%s: %s%s", kind, name.c_str(), bound.c_str(), missing ? " (no such preset)" : "");
        }
    };
    rows(cfg.car_presets, "", removeCar);
    rows(cfg.class_presets, "class ", removeClass);
    if (!removeCar.empty()) cfg.UnbindCarPreset(removeCar, settings);
    if (!removeClass.empty()) cfg.UnbindClassPreset(removeClass, settings);
}

// An automatic apply selects its preset, so the label shows it unmodified.
void FollowAutomaticApply(Config& cfg, MainPanelState& s, const PresetFollower& follower) {
    // A changed counter, not a changed index, signals a new apply, so applying the same preset
    // twice is noticed. The count is taken over even while the first match is pending; such an
    // apply does not move the selection, neither now nor later.
    if (follower.AppliedCount() == s.follower_applies_seen) return;
    s.follower_applies_seen = follower.AppliedCount();
    if (!s.first_preset_match_pending && ValidPreset(cfg, follower.AppliedPreset()))
        s.selected_preset = follower.AppliedPreset();
}

// A preset applied from a wheel button is selected too; the buttons count from the selection.
void FollowButtonPresets(Config& cfg, MainPanelState& s, ButtonHotkeyState& buttons) {
    if (buttons.preset_applies != s.button_applies_seen) {
        s.button_applies_seen = buttons.preset_applies;
        if (ValidPreset(cfg, buttons.applied_preset)) s.selected_preset = buttons.applied_preset;
    }
    // Handed over every frame, also with the section collapsed. Until the first match is done the
    // value is -1, since selected_preset does not yet stand for a choice. A choice made further
    // down the panel reaches the buttons on the next frame.
    buttons.panel_preset = s.first_preset_match_pending ? -1 : s.selected_preset;
}

// The first frame with a presets list selects the preset config.ini names.
void SelectLastPresetOnce(Config& cfg, MainPanelState& s) {
    // An empty list does not use up the attempt. With a filled one this runs once, even when the
    // name is not found: the flag is cleared either way, and the selection then keeps its value.
    if (!s.first_preset_match_pending || cfg.presets.empty()) return;
    const int found = FindPreset(cfg, cfg.last_preset_name);
    if (found >= 0) s.selected_preset = found;
    s.first_preset_match_pending = false;
}

void PresetCombo(Config& cfg, EngineSettings& settings, MainPanelState& s) {
    // The label is rebuilt every frame from a fresh comparison with the settings, so "MyPreset"
    // turns into "MyPreset*" while IsPresetModified reports a difference and loses the star when
    // it no longer does.
    if (!ValidPreset(cfg, s.selected_preset)) {
        s.preset_label = "Custom";
    } else {
        s.preset_label = cfg.presets[s.selected_preset].name;
        if (cfg.IsPresetModified(s.selected_preset, settings)) s.preset_label += "*";
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.6f);
    if (ImGui::BeginCombo("Load Preset", s.preset_label.c_str())) {
        for (size_t i = 0; i < cfg.presets.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const bool selected = static_cast<int>(i) == s.selected_preset;
            if (ImGui::Selectable(cfg.presets[i].name.c_str(), selected)) {
                s.selected_preset = static_cast<int>(i);
                cfg.ApplyPreset(s.selected_preset, settings);
            }
            NoteItem(cfg.presets[i].name.c_str());
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    NoteItem("Load Preset");
}

void SaveNewPresetRow(Config& cfg, EngineSettings& settings, MainPanelState& s) {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.4f);
    ImGui::InputTextWithHint("##NewPresetName", "Enter Name...", s.new_preset_name, sizeof s.new_preset_name);
    NoteItem("##NewPresetName");
    Tip("Enter a name for your new user preset.");
    SameLineIfFits(ButtonWidth("Save New"));
    // Taken before the button, because a click empties the buffer: the disabled state and the
    // tooltip then go by the same answer for the whole frame.
    const bool noName = s.new_preset_name[0] == '\0';
    ImGui::BeginDisabled(noName);
    if (Button("Save New")) {
        const std::string name = s.new_preset_name;
        cfg.SaveUserPreset(name, settings);
        const int found = FindPreset(cfg, name);
        if (found >= 0) s.selected_preset = found;
        s.new_preset_name[0] = '\0';
    }
    if (!noName) Tip("Create a new user preset from the current settings.");
    ImGui::EndDisabled();
}

// Save, reset, duplicate and delete (which asks first, DeleteConfirmation).
void PresetButtons(Config& cfg, EngineSettings& settings, MainPanelState& s) {
    if (Button("Save Current Config")) {
        // A user preset is saved under its own name. With a builtin preset or none selected, the
        // configuration is saved instead, so this button does not write to a builtin preset.
        if (ValidPreset(cfg, s.selected_preset) && !cfg.presets[s.selected_preset].is_builtin) {
            const std::string name = cfg.presets[s.selected_preset].name;
            cfg.SaveUserPreset(name, settings);
        } else {
            SaveConfiguration(cfg, settings);
        }
    }
    Tip("Save modifications to the selected user preset or global calibration.");
    SameLineIfFits(ButtonWidth("Reset Defaults"));
    if (Button("Reset Defaults")) {
        // Index 0 is taken as the factory preset, here and after a delete, so the order of
        // cfg.presets matters.
        cfg.ApplyPreset(0, settings);
        s.selected_preset = 0;
    }
    Tip("Revert all settings to factory default (T300 baseline).");
    SameLineIfFits(ButtonWidth("Duplicate"));
    if (Button("Duplicate")) {
        if (s.selected_preset >= 0) {
            cfg.DuplicatePreset(s.selected_preset, settings);
            const int found = FindPreset(cfg, cfg.last_preset_name);
            if (found >= 0) s.selected_preset = found;
        }
    }
    Tip("Create a copy of the currently selected preset.");
    SameLineIfFits(ButtonWidth("Delete"));
    const bool protectedPreset = !ValidPreset(cfg, s.selected_preset) || cfg.presets[s.selected_preset].is_builtin;
    ImGui::BeginDisabled(protectedPreset);
    // OpenPopup only marks the popup as open; DeleteConfirmation draws it. Both must run at the
    // same ID level, or the name would give a different popup ID and the question would not
    // appear.
    if (Button("Delete")) ImGui::OpenPopup("Confirm Delete?");
    if (!protectedPreset) Tip("Remove the selected user preset (builtin presets are protected).");
    ImGui::EndDisabled();
}

void DeleteConfirmation(Config& cfg, EngineSettings& settings, MainPanelState& s) {
    // Called each frame the section is open, and returns at once unless the popup is. EndPopup
    // belongs only to a Begin that returned true, so this return must stay ahead of the rest.
    if (!ImGui::BeginPopupModal("Confirm Delete?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Points into the preset list, so it must not be used after DeletePreset below.
    const char* name = ValidPreset(cfg, s.selected_preset) ? cfg.presets[s.selected_preset].name.c_str() : "";
    ImGui::Text("Are you sure you want to delete the preset:\n\"%s\"?", name);
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.8f, 0.1f, 0.1f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1, 0.2f, 0.2f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.6f, 0, 0, 1));
    const bool confirmed = ImGui::Button("Delete", ImVec2(Px(120), 0));
    ImGui::SetItemDefaultFocus();
    NoteItem("Confirm Delete");
    ImGui::PopStyleColor(3);
    if (confirmed) {
        if (ValidPreset(cfg, s.selected_preset)) cfg.DeletePreset(s.selected_preset, settings);
        // The old index no longer stands for the deleted preset, so the selection goes to preset 0
        // and that preset is applied: a confirmed delete also replaces the settings in use.
        s.selected_preset = 0;
        cfg.ApplyPreset(0, settings);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (Button("Cancel", ImVec2(Px(120), 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void ImportExportRow(Config& cfg, EngineSettings& settings, MainPanelState& s, const MainWindowContext& ctx) {
    if (Button("Import Preset...")) {
        std::string path;
        // The dialog blocks this thread; no lock is held meanwhile, so the force loop runs on.
        const bool chosen = ctx.platform.OpenPresetFileDialog(path);
        if (chosen && cfg.ImportPreset(path, settings)) {
            // The imported preset is taken to be the last entry: with 8 presets after the import,
            // index 7 is selected. After a cancel or a failed import the selection stays.
            s.selected_preset = static_cast<int>(cfg.presets.size()) - 1;
        }
    }
    Tip("Import an external .ini preset file.");
    SameLineIfFits(ButtonWidth("Export Selected..."));
    if (Button("Export Selected...")) {
        if (ValidPreset(cfg, s.selected_preset)) {
            std::string path;
            const std::string defaultName = cfg.presets[s.selected_preset].name + ".ini";
            const bool chosen = ctx.platform.SavePresetFileDialog(path, defaultName);
            if (chosen && ValidPreset(cfg, s.selected_preset)) cfg.ExportPreset(s.selected_preset, path);
        }
    }
    Tip("Export the current preset to an external .ini file.");
    if (!FileDialogProblem().empty()) ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "%s", FileDialogProblem().c_str());
}

void PresetPanel(Config& cfg, EngineSettings& settings, MainPanelState& s, const MainWindowContext& ctx) {
    // Both followers run before the section header, so a preset applied for the car or from a
    // button can be selected even while the section is collapsed.
    FollowAutomaticApply(cfg, s, ctx.follower);
    FollowButtonPresets(cfg, s, ctx.buttons);
    if (!ImGui::TreeNodeEx("Presets and Configuration", ImGuiTreeNodeFlags_Framed | ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    // Must come before SelectLastPresetOnce, which does nothing while the list is empty.
    if (cfg.presets.empty()) cfg.LoadPresets();
    SelectLastPresetOnce(cfg, s);

    PresetCombo(cfg, settings, s);
    SaveNewPresetRow(cfg, settings, s);
    PresetButtons(cfg, settings, s);
    DeleteConfirmation(cfg, settings, s);

    ImGui::Separator();
    CarBindingRows(cfg, settings, s, ctx.follower);

    ImGui::Separator();
    ImportExportRow(cfg, settings, s, ctx);
    ImGui::TreePop();
}

}  // namespace

std::string LogSizeText(std::size_t frames, std::size_t bytes) {
    char buf[64];
    // The limit is 1024 times 1024 bytes. For example, 512000 bytes give "500 KB", 3145728 give
    // "3.0 MB", and 1048575, one short of the limit, still reads "1024 KB".
    if (bytes < 1048576) {
        std::snprintf(buf, sizeof buf, "%zu f (%.0f KB)", frames, static_cast<float>(bytes) / 1024.0f);
    } else {
        std::snprintf(buf, sizeof buf, "%zu f (%.1f MB)", frames, static_cast<float>(bytes) / 1048576.0f);
    }
    return buf;
}

void ClipMeterRow(const ClipReading& r) {
    // Without samples a share of 0% would look like output that never clipped, so the row says
    // instead that there is nothing to measure yet.
    if (r.samples == 0) {
        ImGui::TextDisabled("Clipping: no force output yet");
    } else {
        const ImVec4 colour = r.level == ClipLevel::Green   ? ImVec4(0.4f, 1, 0.4f, 1)
                              : r.level == ClipLevel::Amber ? ImVec4(1, 0.8f, 0, 1)
                                                            : ImVec4(1, 0.3f, 0.3f, 1);
        // `share` is a fraction: 0.023 is shown as 2.3%. The colour comes from `level`, so the
        // limits are not worked out again here.
        ImGui::TextColored(colour, "Clipping: %.1f%% of the last 3 s, peak %.2f", r.share * 100.0, r.peak);
    }
    NoteItem("##ClipMeter");
    Tip("Share of the force output at the wheel's limit (above 0.99) over the last 3 seconds,\n"
        "and the largest output. Green under 1%, amber up to 5%, red above.\n"
        "Clipping flattens detail: lower Master Gain (Logs > Analyze last log gives a number).");
}

// `meter` may be null, which leaves the clipping row out. The rows share one Config and one
// MainPanelState, so a change made in an upper row is seen by those below it in the same frame.
void DrawMainPanel(EngineSettings& settings, MainPanelState& s, const MainWindowContext& ctx, const ClipMeter* meter) {
    Config& cfg = ctx.config;
    LoadCorrectionNotice(cfg, s);
    ConnectionRow(ctx.game, ctx.status);
    DeviceRows(cfg, ctx.wheel, settings, s, ctx.wheel_test, ctx.status);
    if (meter) ClipMeterRow(meter->Read(ctx.now_ns));
    WindowOptionRows(cfg, settings, s, ctx);
    ImGui::Separator();
    LoggingRow(cfg, ctx.telemetry, settings);
    DrawButtonRows(cfg, ctx.buttons, settings, ctx.now_ns);
    ImGui::Separator();
    PresetPanel(cfg, settings, s, ctx);
}

void DrawMainWindow(EngineSettings& settings, FFBEngine& live, MainPanelState& s, const GraphData& graphs,
                    const MainWindowContext& ctx) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // With graphs on, this window takes a fixed width, scaled by Px, instead of the whole work
    // area. The work area leaves out the main menu bar, so placing the window at WorkPos keeps it
    // from covering the "Logs" menu.
    const float width = ctx.config.show_graphs ? Px(static_cast<float>(kMainWindowWidthInGraphMode)) : vp->WorkSize.x;
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(width, vp->WorkSize.y));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    ImGui::Begin("MainUI", nullptr, flags);
    DrawMainPanel(settings, s, ctx, &graphs.clip_meter);
    DrawSettingsPanel(ctx.config, ctx.telemetry, settings, live, graphs);
    ImGui::End();
}
