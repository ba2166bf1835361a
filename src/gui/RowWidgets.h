#pragma once
// The settings grid's row widgets: label in the left column, control in the right one, tooltip
// while either is hovered; each ends in the left column of the next row.
#include <imgui.h>

#include <string_view>

struct SliderResult {
    bool changed = false;
    bool finished = false;  // released after an edit, or stepped with an arrow key
};

// A line of text drawn above a slider.
struct ReadoutLine {
    char text[64] = {};
    ImVec4 colour{1, 1, 1, 1};
};

// `readout` (may be null) is drawn above the slider. Hovering the label or the slider
// lets the left/right arrow keys step the value (0.5 for ranges above 50, 0.001 below 1, else
// 0.01), clamped to the range.
SliderResult SettingSlider(const char* label, float* value, float min, float max, const char* format,
                           std::string_view tooltip, const ReadoutLine* readout = nullptr);
bool SettingCheckbox(const char* label, bool* value, std::string_view tooltip);
bool SettingCombo(const char* label, int* index, const char* const* items, int count,
                  std::string_view tooltip);

// Moves the grid to the left column of the next row.
void NextGridRow();

// Display texts of the percent formats, made for the value at hand; they hold no conversion, so
// the slider shows them as they are.
void PercentFormat(char (&buf)[32], float value);
void PercentTorqueFormat(char (&buf)[64], float value, float torqueNm);
