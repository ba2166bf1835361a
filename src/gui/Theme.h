#pragma once
// The window's colour theme: ImGui's dark set with rounder, roomier frames and a blue accent.
struct ImGuiStyle;

void ApplyTheme(ImGuiStyle& style);
