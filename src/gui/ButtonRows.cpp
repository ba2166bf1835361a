/*
 * Draws the collapsible list that binds wheel buttons to actions, with the latest message above it
 * while it is fresh. All rows share state.binding_action: it holds the index of the row waiting
 * for a press, or -1 for none, so at most one row waits at a time. Drawing a row only starts or
 * cancels that wait, while clearing a binding changes the config and saves it at once.
 */
#include "gui/ButtonRows.h"

#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "gui/ItemProbe.h"
#include "gui/SettingsPanel.h"
#include "gui/UiScale.h"
#include "io/ButtonSource.h"
#include "io/Guid.h"

#include <imgui.h>

#include <string>

namespace {

// Concerns the item submitted last, so the call has to follow its widget directly. The text goes
// through "%s", which keeps a percent sign in it literal.
void Tip(const char* text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::SetTooltip("%s", text);
    NoteText("##Tooltip", text);
}

std::string BoundText(Config& cfg, const ButtonBinding& b) {
    std::string text = ButtonName(b.code);
    // The same number on another wheel is another button: say when this one is not the wheel in use.
    if (StringToGuid(b.wheel) != StringToGuid(cfg.last_device_guid)) text += " (of another wheel)";
    return text;
}

void ActionRow(Config& cfg, EngineSettings& settings, ButtonAction action, ButtonHotkeyState& state) {
    const int index = static_cast<int>(action);
    // Each row has a "Bind" and a "Clear" button; the pushed index keeps their ImGui IDs apart.
    ImGui::PushID(index);
    const bool waiting = state.binding_action == index;
    const std::string label = std::string(ButtonActionLabel(action));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine(Px(230));
    const char* bindLabel = waiting ? "Press a button... (cancel)" : "Bind";
    // A second click on the waiting row cancels; a click on another row moves the wait there.
    if (ImGui::Button(bindLabel)) state.binding_action = waiting ? -1 : index;
    NoteItem(("Bind " + label).c_str());
    if (!waiting) Tip("Then press the button on the wheel that should do this (the game keeps the button too).");
    ImGui::SameLine();
    const std::optional<ButtonBinding>& bound = cfg.button_bindings.Get(action);
    const std::string shown = bound ? BoundText(cfg, *bound) : std::string("not bound");
    if (bound) {
        ImGui::TextUnformatted(shown.c_str());
    } else {
        ImGui::TextDisabled("%s", shown.c_str());
    }
    NoteItem(("Bound " + label).c_str());
    NoteText(("Bound " + label).c_str(), shown.c_str());
    ImGui::SameLine();
    // Stays paired with EndDisabled below whether or not a button is bound.
    ImGui::BeginDisabled(!bound);
    if (ImGui::SmallButton("Clear")) {
        cfg.button_bindings.Clear(action);
        SaveConfiguration(cfg, settings);
    }
    NoteItem(("Clear " + label).c_str());
    ImGui::EndDisabled();
    ImGui::PopID();
}

}  // namespace

void DrawButtonRows(Config& cfg, ButtonHotkeyState& state, EngineSettings& settings, int64_t nowNs) {
    if (!state.message.empty() && nowNs - state.message_at_ns < kButtonMessageNs) {
        ImGui::TextColored(ImVec4(0.4f, 0.9f, 1.0f, 1.0f), "%s", state.message.c_str());
        NoteText("##ButtonMessage", state.message.c_str());
    }
    const bool open = ImGui::TreeNodeEx("Buttons on the wheel", ImGuiTreeNodeFlags_Framed);
    NoteItem("Buttons on the wheel");
    if (!open) {
        // A binding waits for its button only while its row can be seen.
        state.binding_action = -1;
        return;
    }
    if (cfg.last_device_guid.empty()) ImGui::TextDisabled("Select your wheel above first: its buttons are read.");
    for (int i = 0; i < kButtonActionCount; ++i) ActionRow(cfg, settings, static_cast<ButtonAction>(i), state);
    // Needed only on this path: a closed node pushed nothing, so the early return above must not
    // pop.
    ImGui::TreePop();
}
