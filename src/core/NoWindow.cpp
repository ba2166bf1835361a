// The Windows program while the window has no Win32 + Direct3D 11 body: start-up takes the path
// of a window that could not be created ("Failed to initialize GUI.") and the force loop runs on
// without it. The build uses this file only while src/gui/GuiLayer_win32.cpp does not exist.
#include "gui/GuiLayer.h"

namespace GuiLayer {

bool Init() { return false; }
void Render() {}
void Shutdown() {}
void* WindowHandle() { return nullptr; }

}  // namespace GuiLayer
