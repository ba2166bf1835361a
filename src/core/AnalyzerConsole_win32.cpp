/*
 * Starts the command interpreter in its own console with a changed copy of this process's
 * environment. The block is built first: inherited entries are copied, overridden names replaced,
 * and the result sorted and joined. The launch then passes it along with the command line and does
 * not wait for the console to finish.
 */
#include "core/AnalyzerConsole.h"

#include "core/CodePageText_win32.h"

#include <windows.h>

#include <algorithm>

namespace {

std::wstring NameOf(const std::wstring& entry) {
    // "=C:=C:\dir" entries (the per-drive directories) have their name after the first '='.
    const size_t eq = entry.find(L'=', 1);
    // For "=C:=C:\dir" the search from index 1 finds the second '=', giving the name "=C:". An
    // entry without any '=' is returned whole.
    return entry.substr(0, eq);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment with `overrides` replacing the variables of the same names, as the
// sorted, double-NUL-terminated block CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::wstring> entries;
    if (wchar_t* inherited = GetEnvironmentStringsW()) {
        // The inherited block is a run of NUL-terminated strings closed by an empty one. Each is
        // copied, so the block can be freed right after.
        for (const wchar_t* p = inherited; *p; p += wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(inherited);
    }
    for (const auto& [name, value] : overrides) {
        const std::wstring wname = WideFromCodePage(name);
        // Removing before adding keeps one entry per name. Case is ignored, so an inherited
        // "PythonPath" gives way to "PYTHONPATH"; if an override name is repeated, the last one
        // wins.
        std::erase_if(entries, [&](const std::wstring& e) { return SameName(NameOf(e), wname); });
        entries.push_back(wname + L"=" + WideFromCodePage(value));
    }
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        // Names are compared without their values, since '=' sorts after digits: as whole entries,
        // "A1=x" would come before "A=x".
        const std::wstring na = NameOf(a), nb = NameOf(b);
        return CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(), static_cast<int>(nb.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& e : entries) block.append(e).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace

bool StartInNewConsole(const ConsoleLaunch& launch, std::string& problem) {
    // The interpreter from the system directory, never a cmd.exe that happens to lie in the
    // working directory.
    wchar_t systemDir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(systemDir, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, and the buffer then holds no usable path.
    if (n == 0 || n >= MAX_PATH) {
        problem = "Could not find the command interpreter to run the log analyzer.";
        return false;
    }
    const std::wstring interpreter = std::wstring(systemDir) + L"\\cmd.exe";
    // Kept in a non-const string because CreateProcessW may write to the command line buffer.
    std::wstring commandLine = L"cmd.exe " + WideFromCodePage(launch.interpreterArguments);
    std::wstring environment = EnvironmentBlock(launch.environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                        &process)) {
        problem = "Could not start the command interpreter for the log analyzer (error " +
                  std::to_string(GetLastError()) + ").";
        return false;
    }
    // Closing the handles only gives up this process's references; the console keeps running.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    problem.clear();
    return true;
}
