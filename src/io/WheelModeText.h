#pragma once
// What the device modes mean for the game's own force feedback, which differs by platform: the
// mode line of the main panel and its tooltip (WheelModeText_linux.cpp, WheelModeText_win32.cpp).
struct WheelModeText {
    const char* label;
    const char* tooltip;
};

WheelModeText ExclusiveModeText();
WheelModeText SharedModeText();
