/*
 * Shows the preset dialogs by running zenity or kdialog as a child process and reading the chosen
 * path from its output. Both public functions build the two argument lists and hand them to
 * RunDialog, which tries them in that order. The caller's path is assigned only after a confirmed
 * choice, and g_problem carries the reason to FileDialogProblem when no dialog could be shown.
 */
#include "gui/FileDialog.h"

#include "gui/ProcessSpawn.h"
#include "logging/Logger.h"

#include <vector>

namespace {

// Cleared as soon as an installed dialog program is found, so an old problem does not outlive it.
std::string g_problem;

// Cut to what a 260-character buffer with its terminator holds.
std::string FitName(const std::string& name) { return name.size() > 259 ? name.substr(0, 259) : name; }

// Only a dot after the last slash counts: "/a.b/mix" has no extension, "/a.b/mix.ini" has one.
bool HasExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Runs the first installed dialog program; true with the chosen path when the user confirmed.
bool RunDialog(const std::vector<std::string>& zenity, const std::vector<std::string>& kdialog, std::string& chosen) {
    for (const std::vector<std::string>* argv : {&zenity, &kdialog}) {
        // The first element of each list is the program's name.
        if (FindProgram((*argv)[0]).empty()) continue;
        g_problem.clear();
        std::string out;
        int exitCode = -1;
        // A program that could not be run is passed over in favour of the next one.
        if (!RunAndCapture(*argv, out, exitCode)) continue;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        // A cancel ends the search; going on would open the second program's dialog right after
        // the user closed the first.
        if (exitCode != 0 || out.empty()) return false;  // cancelled
        chosen = out;
        return true;
    }
    g_problem = "No file dialog available: install zenity or kdialog.";
    Logger::Instance().Log("[GUI] %s", g_problem.c_str());
    return false;
}

}  // namespace

bool ShowOpenPresetDialog(std::string& path) {
    const std::vector<std::string> zenity{"zenity", "--file-selection", "--title=Import Preset",
                                          "--file-filter=Preset Files (*.ini) | *.ini",
                                          "--file-filter=All Files (*.*) | *"};
    const std::vector<std::string> kdialog{
        "kdialog",           "--title", "Import Preset",
        "--getopenfilename", ".",       "*.ini|Preset Files (*.ini)\n*|All Files (*.*)"};
    std::string chosen;
    if (!RunDialog(zenity, kdialog, chosen)) return false;
    path = chosen;
    return true;
}

bool ShowSavePresetDialog(std::string& path, const std::string& defaultName) {
    const std::string name = FitName(defaultName);
    const std::vector<std::string> zenity{"zenity",
                                          "--file-selection",
                                          "--save",
                                          "--confirm-overwrite",
                                          "--title=Export Preset",
                                          "--filename=" + name,
                                          "--file-filter=Preset Files (*.ini) | *.ini",
                                          "--file-filter=All Files (*.*) | *"};
    const std::vector<std::string> kdialog{
        "kdialog",           "--title", "Export Preset",
        "--getsavefilename", name,      "*.ini|Preset Files (*.ini)\n*|All Files (*.*)"};
    std::string chosen;
    if (!RunDialog(zenity, kdialog, chosen)) return false;
    // "/a.b/mix" becomes "/a.b/mix.ini", while a name with any extension of its own is kept.
    if (!HasExtension(chosen)) chosen += ".ini";
    path = chosen;
    return true;
}

const std::string& FileDialogProblem() { return g_problem; }
