#include "gui/WindowGeometry.h"

#include "config/Config.h"

#include <algorithm>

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

WindowRect OpeningRect(const WindowRect& workArea) {
    WindowRect r;
    StartPosition(workArea, Config::win_pos_x, Config::win_pos_y, r.x, r.y);
    r.width = Config::show_graphs ? Config::win_w_large : Config::win_w_small;
    r.height = Config::show_graphs ? Config::win_h_large : Config::win_h_small;
    ClampToMinimumSize(r.width, r.height);
    return r;
}

void StoreWindowRect(WindowRect r, bool graphsMode) {
    ClampToMinimumSize(r.width, r.height);
    Config::win_pos_x = r.x;
    Config::win_pos_y = r.y;
    (graphsMode ? Config::win_w_large : Config::win_w_small) = r.width;
    (graphsMode ? Config::win_h_large : Config::win_h_small) = r.height;
}
