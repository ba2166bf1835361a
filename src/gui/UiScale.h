#pragma once
// The window's UI scale: ImGui's font and style sizes rebuilt at it, and lengths of the layout
// given at scale 1 turned into pixels at it.
#include <span>

// Rebuilds the font atlas (ImGui's own font at 13 px times `scale`, with the glyphs it lacks
// merged from the first of `glyphFonts` that exists) and the style (the theme with its sizes
// times `scale`). Between frames; the renderer's font texture must be made again afterwards.
void ApplyUiScale(float scale, std::span<const char* const> glyphFonts);

// A length of the layout at scale 1, in pixels at the scale the current font was built at.
float Px(float lengthAtScale1);
