/*
 * Draws one settings row per call in a two-column ImGui grid that the caller has already begun. A
 * row writes its label, moves to the right column, draws the control under a hidden id made from
 * the label, and moves on to the next row's left column. ImGui's item queries refer to the last
 * item drawn, so hover and edit states are read right after each item and before the next one.
 * Nothing is stored between calls: edits go straight into the caller's value, and the return value
 * tells the caller when to apply or save it.
 */
#include "gui/RowWidgets.h"

#include "gui/ItemProbe.h"
#include "gui/SettingsRows.h"
#include "gui/TooltipTexts.h"

#include <imgui.h>
#include <imgui_internal.h>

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

// ImGui does not display what follows "##" but still uses it for the id, so the label is not drawn
// a second time beside the control.
std::string ControlId(const char* label) { return std::string("##") + label; }

// Judged by the mouse alone: once an arrow key has moved keyboard navigation, ImGui stops
// reporting mouse hover until the mouse moves, which would end fine tuning after one step.
bool MouseOverItem() {
    // The rectangle test alone ignores windows lying on top, so the window must be hovered too.
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace

void GridText(const char* text) { GridText(text, ImGui::GetStyleColorVec4(ImGuiCol_Text)); }

void GridText(const char* text, const ImVec4& colour) {
    const char* start = text;
    while (*start == ' ') ++start;
    const float indent = static_cast<float>(start - text) * ImGui::CalcTextSize(" ").x;
    // Skipped at 0, because ImGui takes an indent of 0 as its default indent width.
    if (indent > 0) ImGui::Indent(indent);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(start);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (indent > 0) ImGui::Unindent(indent);
}

namespace {

// Formats as the slider does, so a text without a conversion is allowed: `value` is then unused
// and "%%" comes out as "%".
void FormatValue(char (&buf)[64], const char* format, float value) {
    ImFormatString(buf, sizeof buf, format, static_cast<double>(value));
}

}  // namespace

float ValueTextWidth(const char* format, float value) {
    char text[64];
    FormatValue(text, format, value);
    return ImGui::CalcTextSize(text).x;
}

SliderResult ValueSlider(const char* id, float* value, float min, float max, const char* format, float valueWidth,
                         float trackWidth) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    if (trackWidth <= 0.0f) trackWidth = ImGui::GetContentRegionAvail().x - valueWidth - spacing;
    // The lower bound keeps the track usable in a narrow column; a negative width would mean a
    // distance from the right edge to ImGui.
    ImGui::SetNextItemWidth(std::max(trackWidth, ImGui::GetFrameHeight()));
    // The track's own copy of the value stays unseen, except while a value is typed into it.
    const bool typing = ImGui::TempInputIsActive(ImGui::GetID(id));
    if (!typing) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
    SliderResult r;
    r.changed = ImGui::SliderFloat(id, value, min, max, format);
    if (!typing) ImGui::PopStyleColor();
    // These states belong to the track and must be read before the value text becomes the last
    // item.
    r.finished = ImGui::IsItemDeactivatedAfterEdit();
    r.active = ImGui::IsItemActive();
    r.hovered = MouseOverItem();
    NoteItem(id);
    ImGui::SameLine(0.0f, spacing);
    char text[64];
    FormatValue(text, format, *value);
    // Right-aligned, so the values of a column of sliders end at one edge.
    const float shortBy = valueWidth - ImGui::CalcTextSize(text).x;
    if (shortBy > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shortBy);
    ImGui::TextUnformatted(text);
    r.hovered = r.hovered || MouseOverItem();
    const std::string valueId = std::string(id) + " value";
    NoteItem(valueId.c_str());
    return r;
}

void NextGridRow() {
    ImGui::NextColumn();
    ImGui::NextColumn();
}

// The percent sign passes through two formattings: 0.5 gives "50.0%%" here, which the slider and
// the value text then show as "50.0%".
void PercentFormat(char (&buf)[32], float value) { std::snprintf(buf, sizeof buf, "%.1f%%%%", value * 100.0f); }

void PercentTorqueFormat(char (&buf)[64], float value, float torqueNm) {
    std::snprintf(buf, sizeof buf, "%.1f%%%% (~%.1f Nm)", value * 100.0f, value * torqueNm);
}

// The mouse may rest on the label, the track or the value text for the arrow keys to work. A step
// is reported like a completed drag, so callers that save on `finished` also save after each key
// step.
SliderResult SettingSlider(const char* label, float* value, float min, float max, const char* format, float valueWidth,
                           std::string_view tooltip, const ReadoutLine* readout) {
    GridText(label);
    const bool labelHovered = MouseOverItem();
    NoteItem(label);
    ImGui::NextColumn();

    if (readout) ImGui::TextColored(readout->colour, "%s", readout->text);

    const std::string id = ControlId(label);
    SliderResult r = ValueSlider(id.c_str(), value, min, max, format, valueWidth);
    const bool sliderHovered = r.hovered;
    const bool editing = r.active;

    if (labelHovered || sliderHovered) {
        const float step = SliderStep(min, max);
        bool stepped = false;
        // With repeat on, holding the key keeps stepping.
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
            // Set even when the clamp undid the step at an end of the range.
            r.changed = true;
            // No drag is released here, so the end of the edit has to be reported by hand.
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
    GridText(label);
    // Read before the checkbox is drawn, since it would then refer to that item.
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

bool SettingCombo(const char* label, int* index, const char* const* items, int count, std::string_view tooltip) {
    GridText(label);
    bool hovered = ImGui::IsItemHovered();
    NoteItem(label);
    ImGui::NextColumn();
    const std::string id = ControlId(label);
    // A negative width stretches the box to the column's right edge, less one pixel.
    ImGui::SetNextItemWidth(-1.0f);
    const bool changed = ImGui::Combo(id.c_str(), index, items, count);
    hovered = hovered || ImGui::IsItemHovered();
    NoteItem(id.c_str());
    if (hovered) PlainTooltip(tooltip);
    ImGui::NextColumn();
    return changed;
}
