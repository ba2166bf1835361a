#pragma once
// Native window services the panels need: keep the window on top, move and size it, remember its
// geometry per size mode, and the open/save dialogs for preset files. One implementation per
// platform; GetGuiPlatform returns the process-wide object.
#include <string>

class IGuiPlatform {
public:
    virtual ~IGuiPlatform() {}
    virtual void SetAlwaysOnTop(bool on) = 0;
    virtual void ResizeWindow(int x, int y, int width, int height) = 0;
    // Reads the window's outer rectangle into the settings of one mode (graphs or normal).
    virtual void SaveWindowGeometry(bool graphsMode) = 0;
    // Both dialogs: true and the chosen path on confirm; false and `path` untouched on cancel
    // or failure.
    virtual bool OpenPresetFileDialog(std::string& path) = 0;
    virtual bool SavePresetFileDialog(std::string& path, const std::string& defaultName) = 0;
    virtual void* GetWindowHandle() = 0;
};

IGuiPlatform& GetGuiPlatform();
