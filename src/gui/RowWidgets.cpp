#include "gui/RowWidgets.h"

#include "gui/ItemProbe.h"
#include "gui/SettingsRows.h"
#include "gui/TooltipTexts.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

ItemProbeFn g_itemProbe = nullptr;
TextProbeFn g_textProbe = nullptr;

namespace {

void PlainTooltip(std::string_view text) {
    if (text.empty()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

std::string ControlId(const char* label) { return std::string("##") + label; }

// Judged by the mouse alone: once an arrow key has moved keyboard navigation, ImGui stops
// reporting mouse hover until the mouse moves, which would end fine tuning after one step.
bool MouseOverItem() {
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace

void NextGridRow() {
    ImGui::NextColumn();
    ImGui::NextColumn();
}

void PercentFormat(char (&buf)[32], float value) {
    std::snprintf(buf, sizeof buf, "%.1f%%%%", value * 100.0f);
}

void PercentTorqueFormat(char (&buf)[64], float value, float torqueNm) {
    std::snprintf(buf, sizeof buf, "%.1f%%%% (~%.1f Nm)", value * 100.0f, value * torqueNm);
}

SliderResult SettingSlider(const char* label, float* value, float min, float max, const char* format,
                           std::string_view tooltip, const ReadoutLine* readout) {
    ImGui::TextUnformatted(label);
    const bool labelHovered = MouseOverItem();
    NoteItem(label);
    ImGui::NextColumn();

    if (readout) ImGui::TextColored(readout->colour, "%s", readout->text);

    const std::string id = ControlId(label);
    ImGui::SetNextItemWidth(-1.0f);
    SliderResult r;
    r.changed = ImGui::SliderFloat(id.c_str(), value, min, max, format);
    r.finished = ImGui::IsItemDeactivatedAfterEdit();
    const bool sliderHovered = MouseOverItem();
    const bool editing = ImGui::IsItemActive();
    NoteItem(id.c_str());

    if (labelHovered || sliderHovered) {
        const float step = SliderStep(min, max);
        bool stepped = false;
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow), true)) {
            *value -= step;
            stepped = true;
        }
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow), true)) {
            *value += step;
            stepped = true;
        }
        if (stepped) {
            *value = std::clamp(*value, min, max);
            r.changed = true;
            r.finished = true;
        } else if (!editing) {
            ImGui::BeginTooltip();
            if (!tooltip.empty()) {
                ImGui::TextUnformatted(tooltip.data(), tooltip.data() + tooltip.size());
                ImGui::Separator();
            }
            ImGui::TextUnformatted(kFineTuneHint.data(), kFineTuneHint.data() + kFineTuneHint.size());
            ImGui::EndTooltip();
        }
    }
    ImGui::NextColumn();
    return r;
}

bool SettingCheckbox(const char* label, bool* value, std::string_view tooltip) {
    ImGui::TextUnformatted(label);
    bool hovered = ImGui::IsItemHovered();
    NoteItem(label);
    ImGui::NextColumn();
    const std::string id = ControlId(label);
    const bool changed = ImGui::Checkbox(id.c_str(), value);
    hovered = hovered || ImGui::IsItemHovered();
    NoteItem(id.c_str());
    if (hovered) PlainTooltip(tooltip);
    ImGui::NextColumn();
    return changed;
}

bool SettingCombo(const char* label, int* index, const char* const* items, int count,
                  std::string_view tooltip) {
    ImGui::TextUnformatted(label);
    bool hovered = ImGui::IsItemHovered();
    NoteItem(label);
    ImGui::NextColumn();
    const std::string id = ControlId(label);
    ImGui::SetNextItemWidth(-1.0f);
    const bool changed = ImGui::Combo(id.c_str(), index, items, count);
    hovered = hovered || ImGui::IsItemHovered();
    NoteItem(id.c_str());
    if (hovered) PlainTooltip(tooltip);
    ImGui::NextColumn();
    return changed;
}
