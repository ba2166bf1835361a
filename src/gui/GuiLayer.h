#pragma once
// The window seen from the main loop: created at start-up, one frame per main-loop iteration,
// shut down at exit. Without a window (headless or a failed Init) Render returns at once.
struct WindowParts;

namespace GuiLayer {

// `parts` outlive the window (Shutdown).
bool Init(const WindowParts& parts);
void Render();
void Shutdown();
// The native window handle for the wheel's cooperative level; null when there is none.
void* WindowHandle();

}  // namespace GuiLayer
