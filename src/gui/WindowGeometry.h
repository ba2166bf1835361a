#pragma once
// Window placement rules shared by every platform: the minimum size, the start position that
// falls back to (100, 100) when the stored one lies off the work area, the fit into the work
// area, and how the outer rectangle maps onto the stored settings of each size mode.
class Config;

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

// The rectangle moved, and shrunk where it is larger, so that it lies inside the work area: a
// window stored on a larger screen, or grown with the UI scale, never opens partly off screen.
WindowRect FitToWorkArea(WindowRect r, const WindowRect& workArea);

// The outer rectangle to open the window at: StartPosition of the stored position and the stored
// size of the current mode (graphs or normal) raised to the minimum, fitted into the work area.
// The settings are not changed.
WindowRect OpeningRect(const Config& config, const WindowRect& workArea);

// The window after a change of the UI scale: its size times `factor`, keeping its top-left
// corner where it fits, inside the work area.
WindowRect ScaledRect(WindowRect r, float factor, const WindowRect& workArea);

// The first start of a window with no chosen scale: the stored sizes, made for text at scale 1,
// grow by the desktop's scale, which becomes the setting.
void AdoptDesktopScale(Config& config, float desktopScale);

// Stores an outer rectangle read from the window: its position (shared by both modes) and its size,
// raised to the minimum, as the size of one mode. The other mode's size is untouched.
void StoreWindowRect(Config& config, WindowRect r, bool graphsMode);
