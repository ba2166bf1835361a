#pragma once
// Window placement rules shared by every platform: the minimum size and the start position that
// falls back to (100, 100) when the stored one lies off the work area.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline constexpr int kMinWindowWidth = 400;
inline constexpr int kMinWindowHeight = 600;
inline constexpr int kMainWindowWidthInGraphMode = 500;

// Raises a size to the 400 x 600 minimum.
void ClampToMinimumSize(int& width, int& height);

// The position to open at: the stored one unless it lies left of / above the work area by more
// than 100 pixels, or right of / below a line 100 pixels inside its right / bottom edge.
void StartPosition(const WindowRect& workArea, int storedX, int storedY, int& x, int& y);
