// The window on Linux: GLFW with an OpenGL 3 context, Dear ImGui's GLFW and OpenGL 3 back-ends,
// and the native services of IGuiPlatform.
#include "gui/GuiLayer.h"

#include "base/Globals.h"
#include "base/Version.h"
#include "config/Config.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "gui/FileDialog.h"
#include "gui/GuiFrame.h"
#include "gui/IGuiPlatform.h"
#include "gui/SettingsPanel.h"
#include "gui/WindowGeometry.h"
#include "logging/Logger.h"

#include <imgui.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <memory>
#include <string>

namespace {

GLFWwindow* g_window = nullptr;
std::unique_ptr<GuiFrameState> g_frame;
// What the window works on: the program's, handed to Init.
const WindowParts* g_parts = nullptr;

// Outer rectangle (frame and title bar included) of the window, as the settings store it.
bool OuterRect(WindowRect& r) {
    if (!g_window) return false;
    int x = 0, y = 0, w = 0, h = 0, left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowPos(g_window, &x, &y);
    glfwGetWindowSize(g_window, &w, &h);
    glfwGetWindowFrameSize(g_window, &left, &top, &right, &bottom);
    if (w <= 0 || h <= 0) return false;
    r = WindowRect{x - left, y - top, w + left + right, h + top + bottom};
    return true;
}

void FrameSize(int& left, int& top, int& right, int& bottom) {
    left = top = right = bottom = 0;
    if (g_window) glfwGetWindowFrameSize(g_window, &left, &top, &right, &bottom);
}

WindowRect WorkArea() {
    WindowRect r{0, 0, 1920, 1080};
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorWorkarea(monitor, &r.x, &r.y, &r.width, &r.height);
    }
    return r;
}

class GlfwGuiPlatform final : public IGuiPlatform {
public:
    void SetAlwaysOnTop(bool on) override {
        if (g_window) glfwSetWindowAttrib(g_window, GLFW_FLOATING, on ? GLFW_TRUE : GLFW_FALSE);
    }
    void ResizeWindow(int x, int y, int width, int height) override {
        if (!g_window) return;
        ClampToMinimumSize(width, height);
        // A size stored for another screen (or grown with the UI scale) stays on this one.
        const WindowRect r = FitToWorkArea(WindowRect{x, y, width, height}, WorkArea());
        int left, top, right, bottom;
        FrameSize(left, top, right, bottom);
        glfwSetWindowPos(g_window, r.x + left, r.y + top);
        glfwSetWindowSize(g_window, r.width - left - right, r.height - top - bottom);
    }
    void SaveWindowGeometry(bool graphsMode) override {
        WindowRect r;
        if (OuterRect(r)) StoreWindowRect(g_parts->config, r, graphsMode);
    }
    bool OpenPresetFileDialog(std::string& path) override { return ShowOpenPresetDialog(path); }
    bool SavePresetFileDialog(std::string& path, const std::string& defaultName) override {
        return ShowSavePresetDialog(path, defaultName);
    }
    void* GetWindowHandle() override { return g_window; }
};

GlfwGuiPlatform g_platform;

void LogGlfwError(const char* step) {
    const char* text = nullptr;
    const int code = glfwGetError(&text);
    Logger::Instance().Log("Error in %s: Code %lu", step, static_cast<unsigned long>(code));
    if (text) Logger::Instance().LogFile("[GUI] %s", text);
}

// Fonts holding the glyphs ImGui's own font lacks, the first found is used.
constexpr const char* kGlyphFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                       "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"};

// The desktop's scale factor (X11: Xft.dpi / 96); 1 where it tells none.
float DesktopScale() {
    float x = 1.0f, y = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &x, &y);
    return x > 0.0f ? x : 1.0f;
}

// Fonts and style at the scale setting, when it changed since they were built; the window grows
// or shrinks with it, inside the work area.
void FollowScaleSetting() {
    if (!NeedsScaleBuild(*g_frame, g_parts->config)) return;
    const float factor = BuildAtScaleSetting(*g_frame, g_parts->config, kGlyphFonts);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    WindowRect r;
    if (factor > 0.0f && OuterRect(r)) {
        const WindowRect scaled = ScaledRect(r, factor, WorkArea());
        g_platform.ResizeWindow(scaled.x, scaled.y, scaled.width, scaled.height);
    }
}

}  // namespace

IGuiPlatform& GetGuiPlatform() { return g_platform; }

namespace GuiLayer {

bool Init(const WindowParts& parts) {
    g_parts = &parts;
    if (!glfwInit()) {
        LogGlfwError("glfwInit");
        return false;
    }
    const std::string title = std::string("Rimtor v") + kAppVersion;

    AdoptDesktopScale(g_parts->config, DesktopScale());
    const WindowRect r = OpeningRect(g_parts->config, WorkArea());

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    g_window = glfwCreateWindow(r.width, r.height, title.c_str(), nullptr, nullptr);
    if (!g_window) {
        LogGlfwError("glfwCreateWindow");
        glfwTerminate();
        return false;
    }
    Logger::Instance().Log("Window Created: %p", static_cast<void*>(g_window));
    glfwMakeContextCurrent(g_window);
    glfwSwapInterval(1);

    // Placed by its outer rectangle, like the stored geometry. Placed again once shown: some
    // window managers report the frame only then, and a window sized without it would grow by
    // the frame at every start.
    g_platform.ResizeWindow(r.x, r.y, r.width, r.height);
    glfwShowWindow(g_window);
    g_platform.ResizeWindow(r.x, r.y, r.width, r.height);
    if (g_parts->config.always_on_top) g_platform.SetAlwaysOnTop(true);

    CreateGuiContext(g_parts->places.imguiIni);
    g_frame = std::make_unique<GuiFrameState>();
    BuildAtScaleSetting(*g_frame, g_parts->config, kGlyphFonts);
    if (!ImGui_ImplGlfw_InitForOpenGL(g_window, true) || !ImGui_ImplOpenGL3_Init("#version 130")) {
        Logger::Instance().Log("Failed to create OpenGL renderer.");
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        g_frame.reset();
        glfwDestroyWindow(g_window);
        g_window = nullptr;
        glfwTerminate();
        return false;
    }
    Logger::Instance().Log("OpenGL context created: %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

void Render() {
    if (!g_window) return;
    glfwPollEvents();
    if (glfwWindowShouldClose(g_window)) {
        g_running.exchange(false);
        return;
    }
    if (!g_running.load()) return;

    FollowScaleSetting();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    BuildAndFinishFrame(*g_frame, *g_parts, g_platform);

    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(g_window, &fbw, &fbh);
    glViewport(0, 0, fbw, fbh);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(g_window);
}

void Shutdown() {
    if (!g_window) return;
    g_platform.SaveWindowGeometry(g_parts->config.show_graphs);
    SaveConfiguration(g_parts->config, g_parts->settings);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    g_frame.reset();
    glfwDestroyWindow(g_window);
    g_window = nullptr;
    glfwTerminate();
}

void* WindowHandle() { return g_window; }

}  // namespace GuiLayer
