#include "gui/FileDialog.h"

#include "core/CodePageText_win32.h"
#include "gui/GuiLayer.h"
#include "logging/Logger.h"

#include <windows.h>
#include <commdlg.h>

namespace {

constexpr DWORD kBufferChars = MAX_PATH;  // 260, terminator included
constexpr wchar_t kFilter[] = L"Preset Files (*.ini)\0*.ini\0All Files (*.*)\0*.*\0";

std::string g_problem;

// Runs the open (save = false) or save dialog with `buffer` as its starting file name. True with
// the chosen path when the user confirmed and the path is one the program's file functions reach.
bool RunDialog(bool save, wchar_t (&buffer)[kBufferChars], std::string& chosen) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = static_cast<HWND>(GuiLayer::WindowHandle());
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = kBufferChars;
    ofn.lpstrDefExt = L"ini";
    ofn.Flags = save ? OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT
                     : OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    g_problem.clear();
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;  // cancelled or failed
    if (!CodePageFromWide(buffer, chosen)) {
        g_problem =
            "The chosen path has characters this system's code page cannot hold: "
            "pick a folder and file name without them.";
        Logger::Instance().Log("[GUI] %s", g_problem.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ShowOpenPresetDialog(std::string& path) {
    wchar_t buffer[kBufferChars] = {};
    std::string chosen;
    if (!RunDialog(false, buffer, chosen)) return false;
    path = chosen;
    return true;
}

bool ShowSavePresetDialog(std::string& path, const std::string& defaultName) {
    wchar_t buffer[kBufferChars] = {};
    const std::wstring name = WideFromCodePage(defaultName).substr(0, kBufferChars - 1);
    name.copy(buffer, name.size());
    std::string chosen;
    if (!RunDialog(true, buffer, chosen)) return false;
    path = chosen;
    return true;
}

const std::string& FileDialogProblem() { return g_problem; }
