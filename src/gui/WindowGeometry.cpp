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
    r.x = std::clamp(r.x, workArea.x, workArea.x + workArea.width - r.width);
    r.y = std::clamp(r.y, workArea.y, workArea.y + workArea.height - r.height);
    return r;
}

WindowRect OpeningRect(const WindowRect& workArea) {
    WindowRect r;
    StartPosition(workArea, Config::win_pos_x, Config::win_pos_y, r.x, r.y);
    r.width = Config::show_graphs ? Config::win_w_large : Config::win_w_small;
    r.height = Config::show_graphs ? Config::win_h_large : Config::win_h_small;
    ClampToMinimumSize(r.width, r.height);
    return FitToWorkArea(r, workArea);
}

namespace {
int Times(int size, float factor) { return static_cast<int>(std::lround(size * static_cast<double>(factor))); }
}  // namespace

WindowRect ScaledRect(WindowRect r, float factor, const WindowRect& workArea) {
    r.width = Times(r.width, factor);
    r.height = Times(r.height, factor);
    ClampToMinimumSize(r.width, r.height);
    return FitToWorkArea(r, workArea);
}

void AdoptDesktopScale(float desktopScale) {
    if (Config::ui_scale != Config::kUiScaleUnset) return;
    const float scale = std::isfinite(desktopScale)
                            ? std::clamp(desktopScale, Config::kMinUiScale, Config::kMaxUiScale)
                            : 1.0f;
    Config::ui_scale = scale;
    for (int* size : {&Config::win_w_small, &Config::win_h_small, &Config::win_w_large, &Config::win_h_large})
        *size = Times(*size, scale);
}

void StoreWindowRect(WindowRect r, bool graphsMode) {
    ClampToMinimumSize(r.width, r.height);
    Config::win_pos_x = r.x;
    Config::win_pos_y = r.y;
    (graphsMode ? Config::win_w_large : Config::win_w_small) = r.width;
    (graphsMode ? Config::win_h_large : Config::win_h_small) = r.height;
}
