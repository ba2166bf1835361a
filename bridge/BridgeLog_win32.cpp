/*
 * Carries the bridge's lines to the console and to a log file along two routes that meet in
 * WriteToLog. Say and Tell format a line, write it stamped to the log and print it through C
 * stdio; text on std::cout passes the tee that OpenBridgeLog installs and is logged without a
 * stamp. As stdio does not go through the tee, no line of Say or Tell is logged twice. Until
 * OpenBridgeLog succeeds g_log is invalid and log writes do nothing, so Say and Tell work without
 * a log.
 */
#include "BridgeLog_win32.h"

#include "BridgeLogPlace.h"

#include "game/WideName_win32.h"

#include <windows.h>

#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <streambuf>

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
bool g_quiet = false;

void WriteToLog(const std::string& text) {
    if (g_log == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    WriteFile(g_log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The same "[HH:MM:SS] " stamp as the lines of Rimtor's debug logs.
std::string Stamped(const char* line) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[16];
    std::snprintf(stamp, sizeof(stamp), "[%02u:%02u:%02u] ", t.wHour, t.wMinute, t.wSecond);
    return stamp + std::string(line) + "\n";
}

// std::cout to the console as before and, line by line, to the log.
class TeeToLog : public std::streambuf {
public:
    explicit TeeToLog(std::streambuf* console) : m_console(console) {}

protected:
    // The tee sets up no buffer of its own, so every character arrives here. The log gets whole
    // lines only: text without a newline waits in m_line, and a flush does not write it out.
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        m_line += static_cast<char>(c);
        if (c == '\n') {
            WriteToLog(m_line);
            m_line.clear();
        }
        return m_console->sputc(static_cast<char>(c));
    }
    int sync() override { return m_console->pubsync(); }

private:
    std::streambuf* m_console;
    std::string m_line;
};

// Wine hands a Windows program no $HOME, but names the Unix home in WINEHOMEDIR as an NT path
// ("\??\Z:\home\ana", or "\??\unix\home\ana" without a drive for it).
std::string UnixHome() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    const wchar_t* nt = _wgetenv(L"WINEHOMEDIR");
    if (!nt || std::wcsncmp(nt, L"\\??\\", 4) != 0) return {};
    const std::wstring dos = nt + 4;
    using ToUnix = char* (*)(LPCWSTR);
    // Looked up at run time because only Wine's kernel32 has this function; a direct import would
    // keep the program from loading on Windows.
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    std::string out;
    if (char* unix = toUnix((L"\\\\?\\" + dos).c_str())) {
        out = unix;
        HeapFree(GetProcessHeap(), 0, unix);
    }
    return out;
}

// Each missing folder of `unixDir`, from the root down.
bool CreateFolders(const std::string& unixDir) {
    // For /home/ana/logs the parts are /home, /home/ana and, once no slash is left, the whole
    // path. A folder that already exists counts as success.
    for (size_t slash = unixDir.find('/', 1);; slash = unixDir.find('/', slash + 1)) {
        const std::string part = unixDir.substr(0, slash);
        const std::wstring path = WideName(WinePathOfUnixPath(part));
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string Formatted(const char* fmt, va_list args) {
    // A line longer than 1023 bytes is cut there.
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt, args);
    return text;
}

}  // namespace

std::string OpenBridgeLog(const std::string& nameSuffix, std::string& problem) {
    const std::string dir = BridgeLogDirectory(std::getenv("XDG_STATE_HOME"), UnixHome().c_str());
    if (dir.empty()) {
        problem = "neither XDG_STATE_HOME nor the Unix home directory is known";
        return {};
    }
    if (!CreateFolders(dir)) {
        problem = "cannot create " + dir + " (error " + std::to_string(GetLastError()) + ")";
        return {};
    }
    const std::string path = dir + "/" + BridgeLogFileName(nameSuffix);
    const std::wstring winPath = WideName(WinePathOfUnixPath(path));
    const std::wstring previous = WideName(WinePathOfUnixPath(dir + "/" + BridgePreviousLogFileName(nameSuffix)));
    // Must come before CREATE_ALWAYS, which would empty the last run's log. On a first run there
    // is nothing to move, so a failure here does not stop the opening.
    MoveFileExW(winPath.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING);
    g_log = CreateFileW(winPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_log == INVALID_HANDLE_VALUE) {
        problem = "cannot write " + path + " (error " + std::to_string(GetLastError()) + ")";
        return {};
    }
    // Static because std::cout keeps pointing at it after this function returns. It takes the
    // console's buffer before the next line replaces it.
    static TeeToLog tee(std::cout.rdbuf());
    std::cout.rdbuf(&tee);
    return path;
}

void SetBridgeQuiet(bool quiet) { g_quiet = quiet; }

void Say(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string line = Formatted(fmt, args);
    va_end(args);
    WriteToLog(Stamped(line.c_str()));
    if (g_quiet) return;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void Tell(FILE* to, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string line = Formatted(fmt, args);
    va_end(args);
    WriteToLog(Stamped(line.c_str()));
    std::fprintf(to, "%s\n", line.c_str());
    std::fflush(to);
}
