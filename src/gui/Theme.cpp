/*
 * Fills the style it is given, first with ImGui's dark colours and then with its own sizes and
 * colours on top. It does not touch ImGui's current style unless that is the one passed in. The
 * sizes are meant for scale 1: ApplyUiScale starts from a fresh style, calls this, and only then
 * multiplies the sizes.
 */
#include "gui/Theme.h"

#include <imgui.h>

void ApplyTheme(ImGuiStyle& style) {
    // Has to come first, since it writes the whole colour table and would undo the colours set
    // below.
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(10, 10);
    style.WindowRounding = 5.0f;
    style.ChildRounding = 5.0f;
    style.PopupRounding = 5.0f;
    style.FramePadding = ImVec2(8, 4);
    style.FrameRounding = 4.0f;
    style.ItemSpacing = ImVec2(8, 6);
    style.GrabRounding = 4.0f;

    // Entries not assigned below keep their dark-set colour.
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = ImVec4(0.90f, 0.90f, 0.90f, 1.00f);
    c[ImGuiCol_TextDisabled] = ImVec4(0.50f, 0.50f, 0.50f, 1.00f);
    c[ImGuiCol_WindowBg] = ImVec4(0.12f, 0.12f, 0.12f, 1.00f);
    c[ImGuiCol_ChildBg] = ImVec4(0.15f, 0.15f, 0.15f, 1.00f);
    c[ImGuiCol_PopupBg] = ImVec4(0.15f, 0.15f, 0.15f, 0.98f);
    c[ImGuiCol_FrameBg] = ImVec4(0.20f, 0.20f, 0.20f, 1.00f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.25f, 0.25f, 0.25f, 1.00f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.30f, 0.30f, 0.30f, 1.00f);
    c[ImGuiCol_MenuBarBg] = ImVec4(0.12f, 0.12f, 0.12f, 1.00f);
    c[ImGuiCol_CheckMark] = ImVec4(0.00f, 0.60f, 0.85f, 1.00f);
    c[ImGuiCol_SliderGrab] = ImVec4(0.00f, 0.60f, 0.85f, 1.00f);
    c[ImGuiCol_SliderGrabActive] = ImVec4(0.00f, 0.70f, 0.95f, 1.00f);
    c[ImGuiCol_Button] = ImVec4(0.25f, 0.25f, 0.25f, 1.00f);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.00f, 0.60f, 0.85f, 1.00f);
    c[ImGuiCol_ButtonActive] = ImVec4(0.00f, 0.50f, 0.75f, 1.00f);
    // Alpha 0: headers and selected list entries show no background until hovered.
    c[ImGuiCol_Header] = ImVec4(0.20f, 0.20f, 0.20f, 0.00f);
    c[ImGuiCol_HeaderHovered] = ImVec4(0.25f, 0.25f, 0.25f, 0.50f);
    c[ImGuiCol_HeaderActive] = ImVec4(0.30f, 0.30f, 0.30f, 0.50f);
}
