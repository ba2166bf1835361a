#include "gui/WindowGeometry.h"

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
