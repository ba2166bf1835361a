/*
 * Computes where the window opens and how large it is, and moves sizes between the window and the
 * settings. Opening and rescaling both raise the size to the minimum first and fit it into the
 * work area last, so on a small screen the work area wins over the minimum. No state is kept here;
 * what persists lives in the config passed in.
 */
#include "gui/WindowGeometry.h"

#include "config/Config.h"

#include <algorithm>
#include <cmath>

void ClampToMinimumSize(int& width, int& height) {
    width = std::max(width, kMinWindowWidth);
    height = std::max(height, kMinWindowHeight);
}

void StartPosition(const WindowRect& workArea, int storedX, int storedY, int& x, int& y) {
    const int left = workArea.x;
    const int top = workArea.y;
    const int right = workArea.x + workArea.width;
    const int bottom = workArea.y + workArea.height;
    const bool offX = storedX < left - 100 || storedX > right - 100;
    const bool offY = storedY < top - 100 || storedY > bottom - 100;
    // One bad axis resets both. With a work area from 0 to 1920 across, x from -100 to 1820
    // passes, and 1821 opens at (100, 100).
    if (offX || offY) {
        x = 100;
        y = 100;
    } else {
        x = storedX;
        y = storedY;
    }
}

WindowRect FitToWorkArea(WindowRect r, const WindowRect& workArea) {
    if (workArea.width <= 0 || workArea.height <= 0) return r;
    r.width = std::min(r.width, workArea.width);
    r.height = std::min(r.height, workArea.height);
    // The size is cut first, since std::clamp needs an upper bound no lower than the left edge. In
    // a work area from 0 to 1920, a 500 wide window stored at 1700 moves to 1420.
    r.x = std::clamp(r.x, workArea.x, workArea.x + workArea.width - r.width);
    r.y = std::clamp(r.y, workArea.y, workArea.y + workArea.height - r.height);
    return r;
}

WindowRect OpeningRect(const Config& config, const WindowRect& workArea) {
    WindowRect r;
    StartPosition(workArea, config.win_pos_x, config.win_pos_y, r.x, r.y);
    r.width = config.show_graphs ? config.win_w_large : config.win_w_small;
    r.height = config.show_graphs ? config.win_h_large : config.win_h_small;
    ClampToMinimumSize(r.width, r.height);
    return FitToWorkArea(r, workArea);
}

namespace {
// Rounds to the nearest pixel: 401 times 1.5 is 601.5 and gives 602.
int Times(int size, float factor) { return static_cast<int>(std::lround(size * static_cast<double>(factor))); }
}  // namespace

WindowRect ScaledRect(WindowRect r, float factor, const WindowRect& workArea) {
    r.width = Times(r.width, factor);
    r.height = Times(r.height, factor);
    ClampToMinimumSize(r.width, r.height);
    return FitToWorkArea(r, workArea);
}

void AdoptDesktopScale(Config& config, float desktopScale) {
    // Once a scale is set the sizes must not grow again: 400 at 1.5 is 600, and a second pass
    // would give 900.
    if (config.ui_scale != Config::kUiScaleUnset) return;
    // std::clamp would let a NaN through, hence the check before it.
    const float scale = std::isfinite(desktopScale) ? std::clamp(desktopScale, Config::kMinUiScale, Config::kMaxUiScale)
                                                    : 1.0f;
    config.ui_scale = scale;
    for (int* size : {&config.win_w_small, &config.win_h_small, &config.win_w_large, &config.win_h_large})
        *size = Times(*size, scale);
}

void StoreWindowRect(Config& config, WindowRect r, bool graphsMode) {
    ClampToMinimumSize(r.width, r.height);
    config.win_pos_x = r.x;
    config.win_pos_y = r.y;
    (graphsMode ? config.win_w_large : config.win_w_small) = r.width;
    (graphsMode ? config.win_h_large : config.win_h_small) = r.height;
}
