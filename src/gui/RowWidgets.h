#pragma once
// The settings grid's row widgets: label in the left column, control in the right one, tooltip
// while either is hovered; each ends in the left column of the next row.
#include <imgui.h>

#include <string_view>

struct SliderResult {
    bool changed = false;
    bool finished = false;  // released after an edit, or stepped with an arrow key
    bool hovered = false;   // the mouse is over the track or its value
    bool active = false;    // being dragged or typed into
};

// A line of text drawn above a slider.
struct ReadoutLine {
    char text[64] = {};
    ImVec4 colour{1, 1, 1, 1};
};

// Text in the grid's column, wrapped at the column's edge, so a long label takes more lines
// instead of being cut; leading spaces indent every line of it.
void GridText(const char* text);
void GridText(const char* text, const ImVec4& colour);

// A slider across the rest of the line with its value shown right of the track, where the handle
// never passes. `valueWidth` is room for the widest value text, so the track keeps its length
// while the value changes. Ctrl+click types a value, as on every ImGui slider. The track is
// reported to the item probe under `id`, the value text under `id` + " value".
// `trackWidth` 0: the track takes the rest of the line.
SliderResult ValueSlider(const char* id, float* value, float min, float max, const char* format, float valueWidth,
                         float trackWidth = 0.0f);
// The width of a value text: `format` applied to `value`.
float ValueTextWidth(const char* format, float value);

// `readout` (may be null) is drawn above the slider. Hovering the label or the slider
// lets the left/right arrow keys step the value (0.5 for ranges above 50, 0.001 below 1, else
// 0.01), clamped to the range.
// `valueWidth`: as for ValueSlider.
SliderResult SettingSlider(const char* label, float* value, float min, float max, const char* format, float valueWidth,
                           std::string_view tooltip, const ReadoutLine* readout = nullptr);
bool SettingCheckbox(const char* label, bool* value, std::string_view tooltip);
bool SettingCombo(const char* label, int* index, const char* const* items, int count, std::string_view tooltip);

// Moves the grid to the left column of the next row.
void NextGridRow();

// Display texts of the percent formats, made for the value at hand; they hold no conversion, so
// the slider shows them as they are.
void PercentFormat(char (&buf)[32], float value);
void PercentTorqueFormat(char (&buf)[64], float value, float torqueNm);
