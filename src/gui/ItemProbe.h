#pragma once
// An optional observer of where labelled items were drawn. The window never sets it; tests use it
// to aim the simulated mouse at a row, a button or a combo.
#include <imgui.h>

using ItemProbeFn = void (*)(const char* id, ImVec2 min, ImVec2 max);
extern ItemProbeFn g_itemProbe;

// Reports the last drawn item under `id`.
inline void NoteItem(const char* id) {
    if (g_itemProbe) g_itemProbe(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// The same for a text the window showed (a status line, a tooltip), so tests can read what it said.
using TextProbeFn = void (*)(const char* id, const char* text);
extern TextProbeFn g_textProbe;

inline void NoteText(const char* id, const char* text) {
    if (g_textProbe) g_textProbe(id, text);
}
