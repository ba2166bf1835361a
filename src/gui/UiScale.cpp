#include "gui/UiScale.h"

#include "gui/Theme.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kBaseFontSize = 13.0f;  // ImGui's own font

}  // namespace

void ApplyUiScale(float scale, std::span<const char* const> glyphFonts) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    const float size = std::round(kBaseFontSize * scale);
    ImFontConfig base;
    // As ImGui loads its own font by default: sharp at whole pixels.
    base.OversampleH = base.OversampleV = 1;
    base.PixelSnapH = true;
    base.SizePixels = size;
    io.Fonts->AddFontDefault(&base);
    // ImGui's font has no bullet (U+2022), which the slope-detection tooltip uses.
    static const ImWchar kBullet[] = {0x2022, 0x2022, 0};
    for (const char* path : glyphFonts) {
        if (FILE* f = std::fopen(path, "rb")) {
            std::fclose(f);
            ImFontConfig merge;
            merge.MergeMode = true;
            io.Fonts->AddFontFromFileTTF(path, size, &merge, kBullet);
            break;
        }
    }
    ImGuiStyle style;
    ApplyTheme(style);
    style.ScaleAllSizes(scale);
    ImGui::GetStyle() = style;
}

float Px(float lengthAtScale1) { return std::round(lengthAtScale1 * ImGui::GetFontSize() / kBaseFontSize); }
