#include "gui/GuiLayer.h"

// Until the window lands, start-up takes its "no window" path and runs the force loop alone.
namespace GuiLayer {

bool Init() { return false; }
void Render() {}
void Shutdown() {}
void* WindowHandle() { return nullptr; }

}  // namespace GuiLayer
