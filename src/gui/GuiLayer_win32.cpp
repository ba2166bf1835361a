// The window on Windows: a Win32 window drawn by Direct3D 11 through a DXGI flip-model swap
// chain, Dear ImGui's Win32 and Direct3D 11 back-ends, and the native services of IGuiPlatform.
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

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>

#include <imgui.h>
#include <backends/imgui_impl_dx11.h>
#include <backends/imgui_impl_win32.h>

#include <memory>
#include <string>

// Declared by the back-end's header only inside "#if 0", to keep <windows.h> out of it.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr const wchar_t* kClassName = L"Rimtor";

HWND g_hwnd = nullptr;
ID3D11Device* g_device = nullptr;
ID3D11DeviceContext* g_context = nullptr;
IDXGISwapChain1* g_swapChain = nullptr;
ID3D11RenderTargetView* g_renderTarget = nullptr;
std::unique_ptr<GuiFrameState> g_frame;
// What the window works on: the program's, handed to Init.
const WindowParts* g_parts = nullptr;

void LogStepError(const char* step, unsigned long code) { Logger::Instance().Log("Error in %s: Code %lu", step, code); }

template <class T>
void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

void CreateRenderTarget() {
    ID3D11Texture2D* backBuffer = nullptr;
    if (SUCCEEDED(g_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
        g_device->CreateRenderTargetView(backBuffer, nullptr, &g_renderTarget);
        backBuffer->Release();
    }
}

void ReleaseDeviceObjects() {
    Release(g_renderTarget);
    Release(g_swapChain);
    Release(g_context);
    Release(g_device);
}

// Device, flip-model swap chain and render target; false, with the failing step logged, when any
// step fails (the caller releases what exists).
bool CreateDeviceAndSwapChain(HWND hwnd) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    D3D_FEATURE_LEVEL obtained{};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                   &g_device, &obtained, &g_context);
    if (FAILED(hr)) {
        LogStepError("D3D11CreateDevice", static_cast<unsigned long>(hr));
        return false;
    }

    IDXGIDevice* dxgiDevice = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory2* factory = nullptr;
    const char* failedStep = nullptr;
    if (FAILED(hr = g_device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice)))) {
        failedStep = "QueryInterface(IDXGIDevice)";
    } else if (FAILED(hr = dxgiDevice->GetAdapter(&adapter))) {
        failedStep = "GetAdapter";
    } else if (FAILED(hr = adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory)))) {
        failedStep = "GetParent(IDXGIFactory2)";
    } else {
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Width = 0;  // both taken from the window
        desc.Height = 0;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.Stereo = FALSE;
        desc.SampleDesc.Count = 1;
        desc.SampleDesc.Quality = 0;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        if (FAILED(hr = factory->CreateSwapChainForHwnd(g_device, hwnd, &desc, nullptr, nullptr, &g_swapChain))) {
            failedStep = "CreateSwapChainForHwnd";
        }
    }
    Release(factory);
    Release(adapter);
    Release(dxgiDevice);
    if (failedStep) {
        LogStepError(failedStep, static_cast<unsigned long>(hr));
        return false;
    }
    Logger::Instance().Log("D3D11 Device and Flip-Model Swap Chain Created. Feature Level: 0x%X",
                           static_cast<unsigned>(obtained));
    CreateRenderTarget();
    return true;
}

WindowRect WorkArea() {
    RECT r{0, 0, 1920, 1080};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return WindowRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class Win32GuiPlatform final : public IGuiPlatform {
public:
    void SetAlwaysOnTop(bool on) override {
        if (!g_hwnd) return;
        SetWindowPos(g_hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    void ResizeWindow(int x, int y, int width, int height) override {
        if (!g_hwnd) return;
        ClampToMinimumSize(width, height);
        // A size stored for another screen (or grown with the UI scale) stays on this one.
        const WindowRect r = FitToWorkArea(WindowRect{x, y, width, height}, WorkArea());
        SetWindowPos(g_hwnd, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void SaveWindowGeometry(bool graphsMode) override {
        RECT r;
        if (!g_hwnd || !GetWindowRect(g_hwnd, &r)) return;
        StoreWindowRect(g_parts->config, WindowRect{r.left, r.top, r.right - r.left, r.bottom - r.top}, graphsMode);
    }
    bool OpenPresetFileDialog(std::string& path) override { return ShowOpenPresetDialog(path); }
    bool SavePresetFileDialog(std::string& path, const std::string& defaultName) override {
        return ShowSavePresetDialog(path, defaultName);
    }
    void* GetWindowHandle() override { return g_hwnd; }
};

Win32GuiPlatform g_platform;

LRESULT WINAPI WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wParam, lParam)) return 1;
    switch (msg) {
        case WM_SIZE:
            if (g_device && wParam != SIZE_MINIMIZED) {
                Release(g_renderTarget);
                g_swapChain->ResizeBuffers(0, LOWORD(lParam), HIWORD(lParam), DXGI_FORMAT_UNKNOWN, 0);
                CreateRenderTarget();
            }
            return 0;
        case WM_SYSCOMMAND:
            // Alt alone would move the keyboard focus into the window menu.
            if ((wParam & 0xfff0) == SC_KEYMENU) return 0;
            break;
        case WM_DESTROY:
            // Closed by its close button, the window is gone before Shutdown could read it: its
            // geometry is stored now. Not for a window that Init is taking down again.
            if (g_context) g_platform.SaveWindowGeometry(g_parts->config.show_graphs);
            g_hwnd = nullptr;
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The desktop's scale factor on the monitor the window opens on (its DPI / 96; the back-end asks
// GetDpiForMonitor where Windows has it, else GetDeviceCaps); 1 where it tells none.
float DesktopScale() {
    const POINT at{g_parts->config.win_pos_x, g_parts->config.win_pos_y};
    const float scale = ImGui_ImplWin32_GetDpiScaleForMonitor(MonitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY));
    return scale > 0.0f ? scale : 1.0f;
}

// Fonts and style at the scale setting, when it changed since they were built; the window grows
// or shrinks with it, inside the work area.
void FollowScaleSetting() {
    if (!NeedsScaleBuild(*g_frame, g_parts->config)) return;
    const float factor = BuildAtScaleSetting(*g_frame, g_parts->config, {});
    // The back-end makes its font texture again at its next frame.
    ImGui_ImplDX11_InvalidateDeviceObjects();
    RECT r;
    if (factor > 0.0f && g_hwnd && GetWindowRect(g_hwnd, &r)) {
        const WindowRect scaled = ScaledRect(WindowRect{r.left, r.top, r.right - r.left, r.bottom - r.top}, factor,
                                             WorkArea());
        g_platform.ResizeWindow(scaled.x, scaled.y, scaled.width, scaled.height);
    }
}

}  // namespace

IGuiPlatform& GetGuiPlatform() { return g_platform; }

namespace GuiLayer {

bool Init(const WindowParts& parts) {
    g_parts = &parts;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    const std::string version = kAppVersion;
    const std::wstring title = L"Rimtor v" + std::wstring(version.begin(), version.end());
    // Drawn at the desktop's scale by the program itself (sharp text), not stretched by Windows.
    ImGui_ImplWin32_EnableDpiAwareness();
    AdoptDesktopScale(g_parts->config, DesktopScale());
    const WindowRect r = OpeningRect(g_parts->config, WorkArea());
    SetLastError(0);  // a failure that sets no code of its own reports 0, not an older one
    g_hwnd = CreateWindowW(kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, r.x, r.y, r.width, r.height, nullptr,
                           nullptr, instance, nullptr);
    if (!g_hwnd) {
        LogStepError("CreateWindowW", GetLastError());
        UnregisterClassW(kClassName, instance);
        return false;
    }
    SendMessageW(g_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(g_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    Logger::Instance().Log("Window Created: %p", static_cast<void*>(g_hwnd));

    if (!CreateDeviceAndSwapChain(g_hwnd)) {
        ReleaseDeviceObjects();
        DestroyWindow(g_hwnd);
        UnregisterClassW(kClassName, instance);
        Logger::Instance().Log("Failed to create D3D Device.");
        return false;
    }

    ShowWindow(g_hwnd, SW_SHOWDEFAULT);
    UpdateWindow(g_hwnd);
    // After showing: a window made topmost before it is shown may lose the band on some systems.
    if (g_parts->config.always_on_top) g_platform.SetAlwaysOnTop(true);

    CreateGuiContext(g_parts->places.imguiIni);
    g_frame = std::make_unique<GuiFrameState>();
    BuildAtScaleSetting(*g_frame, g_parts->config, {});
    ImGui_ImplWin32_Init(g_hwnd);
    ImGui_ImplDX11_Init(g_device, g_context);
    return true;
}

void Render() {
    if (!g_context) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_QUIT) {
            g_running.exchange(false);
            return;
        }
    }
    if (!g_running.load()) return;

    FollowScaleSetting();
    ImGui_ImplDX11_NewFrame();
    ImGui_ImplWin32_NewFrame();
    BuildAndFinishFrame(*g_frame, *g_parts, g_platform);

    // No render target only after a failed resize: the frame is built but not drawn.
    if (!g_renderTarget) return;
    g_context->OMSetRenderTargets(1, &g_renderTarget, nullptr);
    g_context->ClearRenderTargetView(g_renderTarget, kClearColour);
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    g_swapChain->Present(1, 0);
}

void Shutdown() {
    if (!g_context) return;
    g_platform.SaveWindowGeometry(g_parts->config.show_graphs);
    SaveConfiguration(g_parts->config, g_parts->settings);
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    g_frame.reset();
    ReleaseDeviceObjects();
    if (g_hwnd) DestroyWindow(g_hwnd);  // clears g_hwnd
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

void* WindowHandle() { return g_hwnd; }

}  // namespace GuiLayer
