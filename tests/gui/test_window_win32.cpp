// The real Win32 window with its Direct3D 11 device: where it opens, its size rules, the topmost
// band, frames through minimise and restore, and the close button's way out to a clean shutdown
// with the geometry saved; and the common file dialogs for presets, answered from another
// thread. Under Wine it needs a display (test-windows runs these on a virtual X server).
#include "../support/TempCwd.h"
#include "../support/TextFiles.h"
#include "../support/WindowPartsRig.h"
#include "base/Globals.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "gui/FileDialog.h"
#include "gui/GuiFrame.h"
#include "gui/GuiLayer.h"
#include "gui/IGuiPlatform.h"
#include "io/DirectInputFFB.h"
#include "logging/TelemetryLogger.h"

#include <imgui.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <commdlg.h>
#include <dlgs.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

RECT OuterRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

void ExpectRect(HWND hwnd, int x, int y, int w, int h) {
    const RECT r = OuterRect(hwnd);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
}

// The file dialog this process shows on its main thread, once it is up.
HWND WaitForDialog(DWORD thread) {
    for (int i = 0; i < 400; ++i) {
        HWND found = nullptr;
        EnumThreadWindows(
            thread,
            [](HWND w, LPARAM out) {
                wchar_t cls[16] = {};
                GetClassNameW(w, cls, 16);
                if (std::wstring(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        if (found) return found;
        Sleep(25);
    }
    return nullptr;
}

// Answers the next file dialog of `thread` like a user: reads the file name it offers into
// `offered`, then types `name` and confirms, or cancels when `name` is empty.
std::thread AnswerDialog(DWORD thread, std::wstring name, std::wstring& offered) {
    return std::thread([thread, name, &offered] {
        const HWND dialog = WaitForDialog(thread);
        if (!dialog) return;
        HWND box = GetDlgItem(dialog, cmb13);
        if (!box) box = GetDlgItem(dialog, edt1);
        wchar_t text[MAX_PATH] = {};
        GetWindowTextW(box, text, MAX_PATH);
        offered = text;
        if (name.empty()) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        SetWindowTextW(box, name.c_str());
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
}

bool IsTopmost(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

TEST(Win32Window, OpensWhereItMayKeepsItsSizeRulesAndClosesCleanly) {
    TempCwd cwd("rimtor_window_");
    WindowPartsRig rig;
    Config& config = rig.config;
    const WindowParts& parts = rig.parts;
    // Off every screen, below the minimum size, topmost, normal mode.
    config.win_pos_x = -5000;
    config.win_pos_y = -5000;
    config.win_w_small = 300;
    config.win_h_small = 500;
    config.win_w_large = 1300;
    config.win_h_large = 700;
    config.show_graphs = false;
    config.always_on_top = true;
    config.ui_scale = 1.0f;  // chosen: the desktop's is not taken
    g_running = true;

    ASSERT_TRUE(GuiLayer::Init(parts))
        << "no Direct3D 11 device, or no display (under Wine: DISPLAY of a running X server)";
    const HWND hwnd = static_cast<HWND>(GuiLayer::WindowHandle());
    ASSERT_TRUE(IsWindow(hwnd));
    IGuiPlatform& platform = GetGuiPlatform();
    EXPECT_EQ(platform.GetWindowHandle(), hwnd);

    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_EQ(std::wstring(title), L"Rimtor v0.7.197");
    ExpectRect(hwnd, 100, 100, 400, 600);
    EXPECT_TRUE(IsTopmost(hwnd));
    platform.SetAlwaysOnTop(false);
    EXPECT_FALSE(IsTopmost(hwnd));

    for (int i = 0; i < 3; ++i) GuiLayer::Render();
    // A new UI scale: the fonts are built at it before the next frame, and the window grows by
    // it; back at 1 it has its old size again.
    config.ui_scale = 1.25f;
    GuiLayer::Render();
    ExpectRect(hwnd, 100, 100, 500, 750);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 16.0f);
    config.ui_scale = 1.0f;
    GuiLayer::Render();
    ExpectRect(hwnd, 100, 100, 400, 600);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 13.0f);
    // Minimised, the swap chain keeps its buffers; restored, it takes the window's size again.
    ShowWindow(hwnd, SW_MINIMIZE);
    GuiLayer::Render();
    ShowWindow(hwnd, SW_RESTORE);
    platform.ResizeWindow(150, 160, 300, 500);
    ExpectRect(hwnd, 150, 160, 400, 600);
    platform.ResizeWindow(150, 160, 900, 700);
    for (int i = 0; i < 3; ++i) GuiLayer::Render();
    EXPECT_TRUE(g_running);

    // Graph mode's size is stored; the normal mode's stays; the position is shared.
    platform.SaveWindowGeometry(true);
    EXPECT_EQ(config.win_pos_x, 150);
    EXPECT_EQ(config.win_pos_y, 160);
    EXPECT_EQ(config.win_w_large, 900);
    EXPECT_EQ(config.win_h_large, 700);
    EXPECT_EQ(config.win_w_small, 300);
    EXPECT_EQ(config.win_h_small, 500);

    // The close button: the window is destroyed, its last geometry stored and saved, and the
    // next frame ends the main loop.
    platform.ResizeWindow(170, 180, 820, 640);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    GuiLayer::Render();
    EXPECT_FALSE(g_running);
    EXPECT_FALSE(IsWindow(hwnd));
    GuiLayer::Shutdown();
    EXPECT_EQ(GuiLayer::WindowHandle(), nullptr);
    const std::string ini = ReadTextFile("config.ini");
    for (const char* line : {"win_pos_x=170\n", "win_pos_y=180\n", "win_w_small=820\n", "win_h_small=640\n",
                             "win_w_large=900\n", "win_h_large=700\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
    }
    g_running = true;
}

// Two dialogs, each a few seconds under Wine: a cancelled open, a confirmed save.
TEST(Win32FileDialogs, CancelLeavesThePathAloneAndASaveComesBackWithItsExtension) {
    TempCwd cwd("rimtor_dialogs_");
    const DWORD self = GetCurrentThreadId();
    std::wstring offered = L"none";

    std::string path = "kept";
    std::thread user = AnswerDialog(self, L"", offered);
    EXPECT_FALSE(ShowOpenPresetDialog(path));
    user.join();
    EXPECT_EQ(path, "kept");
    EXPECT_EQ(offered, L"") << "the open dialog starts empty";

    // The save dialog offers the default name, cut to the 260-character buffer, and adds ".ini".
    user = AnswerDialog(self, (cwd.Dir() / "exported").wstring(), offered);
    EXPECT_TRUE(ShowSavePresetDialog(path, std::string(400, 'n')));
    user.join();
    EXPECT_EQ(offered, std::wstring(259, L'n'));
    EXPECT_EQ(path, (cwd.Dir() / "exported.ini").string());
    EXPECT_TRUE(FileDialogProblem().empty());
}

}  // namespace
