#pragma once
// What the device modes mean for the game's own force feedback, which differs by platform: the
// mode line of the main panel and its tooltip (WheelModeText_linux.cpp, WheelModeText_win32.cpp).
struct WheelModeText {
    const char* label;
    const char* tooltip;
};

WheelModeText ExclusiveModeText();
WheelModeText SharedModeText();

// When an update is refused for access (EBUSY/EACCES, E_ACCESSDENIED): the end of the log line
// (starting with a space) and the status line.
const char* WheelTakenLogSuffix();
const char* WheelTakenStatusText();
