// rimtor-bridge.exe: runs inside the game's Wine prefix, reads the game's shared memory with the
// same GameConnector the Windows build uses, and mirrors it into /dev/shm/RimtorBridge_LMU_Data
// for the native Linux program, which cannot open Wine's named mappings itself.
#include "BridgeChange.h"
#include "BridgeCommandLine.h"

#include "game/BridgeFormat.h"
#include "game/GameConnector.h"
#include "game/NamedMapping.h"
#include "game/WideName_win32.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr DWORD kWaitForGameMs = 50;   // between connection attempts while no game runs
constexpr DWORD kFileRetryMs = 2000;   // after the bridge file could not be made
// Whether the game's window (and the child) still exist is a Wine server round trip of 15-40 us;
// every 10th poll finds the game's end within about 10 ms for a tenth of that.
constexpr uint64_t kAliveCheckPolls = 10;

std::atomic<bool> g_stop{false};
// Page-aligned like the slots it is compared with and the view it is copied from (a start just
// past a page boundary makes the copies and compares alias, several times slower).
alignas(kSharedCopyAlignment) SharedDataBlock g_local;
HANDLE g_finished = nullptr;  // set once the file is gone, so a closing console waits for it
bool g_quiet = false;

void Say(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
void Say(const char* fmt, ...) {
    if (g_quiet) return;
    va_list args;
    va_start(args, fmt);
    std::vprintf(fmt, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Connection lines and errors are printed also with --quiet.
void Tell(FILE* to, const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
void Tell(FILE* to, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(to, fmt, args);
    va_end(args);
    std::fputc('\n', to);
    std::fflush(to);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    g_stop.store(true);
    // On console close the process ends when this returns: let the main loop remove the file.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(g_finished, 3000);
    }
    return TRUE;
}

int64_t UnixNowNs() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;  // 1970 in 100 ns since 1601
    return static_cast<int64_t>(ticks - kUnixEpochTicks) * 100;
}

// The bridge file, reached through Wine's \\?\unix\ prefix so that it lands in the Linux /dev/shm
// whatever the prefix's drive letters are. A file mapping of a Unix file is a shared mmap of it
// under Wine, so a native process mapping the same file sees every write as it happens.
class BridgeFile {
public:
    ~BridgeFile() { Remove(); }

    bool Create(const std::wstring& path, DWORD& error) {
        Remove();
        m_path = path;
        // A file left by a crashed bridge is unlinked, not truncated: a reader still mapping it
        // would fault on pages cut off under it, while an unlinked file stays valid until it lets go.
        DeleteFileW(path.c_str());
        m_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) return Fail(error);
        LARGE_INTEGER size{};
        size.QuadPart = static_cast<LONGLONG>(kBridgeFileSize);
        if (!SetFilePointerEx(m_file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) return Fail(error);
        m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(kBridgeFileSize), nullptr);
        if (!m_mapping) return Fail(error);
        m_view = MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kBridgeFileSize);
        if (!m_view) return Fail(error);
        return true;
    }

    void* Data() const { return m_view; }

    // The last published slot, which the bridge alone writes.
    const SharedDataBlock& Published() const {
        const auto* header = static_cast<const BridgeHeader*>(m_view);
        return *reinterpret_cast<const SharedDataBlock*>(static_cast<const char*>(m_view) +
                                                         kBridgeSlotOffset[header->publishedSlot & 1u]);
    }

    void Remove() {
        if (m_view) UnmapViewOfFile(m_view);
        if (m_mapping) CloseHandle(m_mapping);
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        if (!m_path.empty()) DeleteFileW(m_path.c_str());
        m_view = nullptr;
        m_mapping = nullptr;
        m_file = INVALID_HANDLE_VALUE;
        m_path.clear();
    }

private:
    bool Fail(DWORD& error) {
        error = GetLastError();
        Remove();
        return false;
    }

    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    void* m_view = nullptr;
};

// Starts the game with its command line exactly as the bridge received it.
HANDLE StartGame(const std::wstring& gameCommandLine) {
    std::wstring line = gameCommandLine;
    // A Unix path (what Proton's launcher may hand on) is found through its DOS name; the
    // command line itself stays as written.
    std::wstring application;
    const std::vector<CommandLineWord> words = SplitCommandLine(gameCommandLine);
    if (!words.empty() && !words[0].text.empty() && words[0].text[0] == L'/') {
        using ToDos = WCHAR* (*)(LPCSTR);
        auto toDos = reinterpret_cast<ToDos>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (toDos) {
            if (WCHAR* dos = toDos(WideToUtf8(words[0].text).c_str())) {
                application = dos;
                HeapFree(GetProcessHeap(), 0, dos);
            }
        }
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &si, &pi)) {
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool Exited(HANDLE process, DWORD waitMs = 0) {
    return process && WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
}

// Connect failed although the game's data object exists: say why, once per reason.
void ExplainRefusal(const std::string& dataName, std::string& lastReason) {
    NamedMapping probe;
    std::string reason;
    char text[256];
    switch (probe.OpenReadOnly(dataName, kSharedDataBlockSize)) {
        case NamedMapping::Result::TooSmall:
            std::snprintf(text, sizeof(text), "[bridge] the game's %s is %zu bytes, expected at least %zu: not mirroring it",
                          dataName.c_str(), probe.ObjectSize(), kSharedDataBlockSize);
            reason = text;
            break;
        case NamedMapping::Result::OpenFailed:
        case NamedMapping::Result::MapFailed:
            std::snprintf(text, sizeof(text), "[bridge] cannot read the game's %s: error %lu", dataName.c_str(),
                          probe.LastError());
            reason = text;
            break;
        case NamedMapping::Result::Ok:
            reason = "[bridge] the game's lock objects could not be opened (see the line above)";
            break;
        case NamedMapping::Result::NotFound:
            return;  // it went away meanwhile
    }
    if (reason != lastReason) Tell(stderr, "%s", reason.c_str());
    lastReason = reason;
}

enum class Ended { Game, Child, Stop };

// What one mirrored game cost, printed when it ends (the figures are for people, not checks).
struct MirrorStats {
    uint64_t polls = 0;
    uint64_t publications = 0;
    int64_t aliveTicks = 0;    // is the game (and the child) still there
    int64_t copyTicks = 0;     // CopyTelemetry, the game's lock included
    int64_t compareTicks = 0;
    int64_t publishTicks = 0;
};

int64_t Ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double TicksToUs(int64_t ticks, uint64_t count) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return count ? ticks * 1e6 / static_cast<double>(f.QuadPart) / static_cast<double>(count) : 0.0;
}

// Mirrors one connected game until it ends, the child exits or the bridge is stopped.
Ended Mirror(GameConnector& connector, BridgeFile& file, HANDLE child, MirrorStats& stats) {
    SharedDataBlock* local = &g_local;
    std::memset(local, 0, sizeof(SharedDataBlock));
    void* out = file.Data();
    BridgeInitHeader(out, GetCurrentProcessId());
    bool published = false;
    for (;;) {
        if (g_stop.load()) return Ended::Stop;
        const int64_t ta = Ticks();
        if (stats.polls % kAliveCheckPolls == 0) {
            if (!connector.IsConnected()) return Ended::Game;
            if (Exited(child)) return Ended::Child;
        }
        const int64_t t0 = Ticks();
        stats.aliveTicks += t0 - ta;
        // A copy that did not get the game's lock leaves the block as it was: nothing to publish.
        connector.CopyTelemetry(*local);
        const int64_t t1 = Ticks();
        // Compared with what readers see now, the published slot.
        const bool changed = !published || !SameValidContent(*local, file.Published());
        const int64_t t2 = Ticks();
        if (changed) {
            BridgePublish(out, *local);
            published = true;
            stats.publishTicks += Ticks() - t2;
            ++stats.publications;
        }
        stats.copyTicks += t1 - t0;
        stats.compareTicks += t2 - t1;
        ++stats.polls;
        BridgeBeat(out, UnixNowNs());
        Sleep(1);
    }
}

int Run(const BridgeCommand& cmd) {
    const GameObjectNames names = GameObjectNames::WithSuffix(cmd.nameSuffix);
    const std::string fileName = std::string(kBridgeFileName) + cmd.nameSuffix;
    const std::string shownPath = "/dev/shm/" + fileName;
    const std::wstring path = L"\\\\?\\unix\\dev\\shm\\" + WideName(fileName);

    HANDLE child = nullptr;
    if (!cmd.gameCommandLine.empty()) {
        child = StartGame(cmd.gameCommandLine);
        if (!child) {
            Tell(stderr, "[bridge] cannot start the game: error %lu", GetLastError());
            return 1;
        }
    }
    auto childExitCode = [&]() -> int {
        WaitForSingleObject(child, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(child, &code);
        CloseHandle(child);
        return static_cast<int>(code);
    };

    // Two bridges on one file would overwrite each other's slots; the game still starts.
    HANDLE single = CreateMutexW(nullptr, FALSE, WideName("Local\\RimtorBridge_" + fileName).c_str());
    if (single && GetLastError() == ERROR_ALREADY_EXISTS) {
        Tell(stderr, "[bridge] another rimtor-bridge.exe mirrors to %s already", shownPath.c_str());
        return child ? childExitCode() : 1;
    }

    GameConnector connector(names);
    connector.SetTransitionSink([](const char* line) { Say("[bridge] %s", line); });
    connector.SetCopyScope(CopyScope::Everything);  // the file is a whole mirror of the game's block
    BridgeFile file;
    std::string lastRefusal;
    DWORD lastFileError = 0;
    bool waiting = false;
    while (!g_stop.load() && !Exited(child)) {
        if (!connector.Connect()) {
            if (NamedMapping::Exists(names.data)) ExplainRefusal(names.data, lastRefusal);
            if (!waiting) Say("[bridge] waiting for the game");
            waiting = true;
            if (child ? Exited(child, kWaitForGameMs) : (Sleep(kWaitForGameMs), false)) break;
            continue;
        }
        lastRefusal.clear();
        DWORD error = 0;
        if (!file.Create(path, error)) {
            if (error != lastFileError) {
                Tell(stderr, "[bridge] cannot create %s: error %lu", shownPath.c_str(), error);
            }
            lastFileError = error;
            connector.Disconnect();
            for (DWORD t = 0; t < kFileRetryMs && !g_stop.load(); t += kWaitForGameMs) {
                if (child ? Exited(child, kWaitForGameMs) : (Sleep(kWaitForGameMs), false)) break;
            }
            continue;
        }
        lastFileError = 0;
        waiting = false;
        Tell(stdout, "[bridge] connected: mirroring to %s", shownPath.c_str());
        MirrorStats stats;
        const Ended ended = Mirror(connector, file, child, stats);
        file.Remove();
        connector.Disconnect();
        Tell(stdout, ended == Ended::Stop ? "[bridge] stopped: file removed" : "[bridge] game ended: file removed");
        Say("[bridge] %llu polls, %llu publications; mean game check %.1f us, copy %.1f us, compare %.1f us, "
            "publish %.1f us",
            static_cast<unsigned long long>(stats.polls), static_cast<unsigned long long>(stats.publications),
            TicksToUs(stats.aliveTicks, stats.polls), TicksToUs(stats.copyTicks, stats.polls),
            TicksToUs(stats.compareTicks, stats.polls), TicksToUs(stats.publishTicks, stats.publications));
        if (ended != Ended::Game || cmd.once) break;
    }
    file.Remove();
    if (single) CloseHandle(single);
    // The bridge stands in for the game towards its launcher: it ends when the game does.
    return child ? childExitCode() : 0;
}

}  // namespace

int main() {
    const BridgeCommand cmd = ParseBridgeCommandLine(GetCommandLineW());
    if (cmd.help) {
        std::fputs(BridgeUsage(), stdout);
        return 0;
    }
    if (!cmd.error.empty()) {
        std::fprintf(stderr, "rimtor-bridge: %s\n%s", cmd.error.c_str(), BridgeUsage());
        return 2;
    }
    g_quiet = cmd.quiet;
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    // Sleep(1) then sleeps about 1 ms instead of a 15.6 ms scheduler tick.
    timeBeginPeriod(1);
    const int code = Run(cmd);
    timeEndPeriod(1);
    SetEvent(g_finished);
    return code;
}
