// rimtor-bridge.exe: runs inside the game's Wine prefix, reads the game's shared memory with the
// same GameConnector the Windows build uses, and mirrors it into /dev/shm/RimtorBridge_LMU_Data
// for the native Linux program, which cannot open Wine's named mappings itself.
#include "BridgeChange.h"
#include "BridgeCommandLine.h"
#include "BridgeFile_win32.h"
#include "BridgeLog_win32.h"

#include "base/Version.h"

#include "game/BridgeFormat.h"
#include "game/GameConnector.h"
#include "game/NamedMapping.h"
#include "game/WideName_win32.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kWaitForGameMs = 50;  // between connection attempts while no game runs
constexpr DWORD kFileRetryMs = 2000;  // after the bridge file could not be made
// Whether the game's window (and the child) still exist is a Wine server round trip of 15-40 us;
// every 10th poll finds the game's end within about 10 ms for a tenth of that.
constexpr uint64_t kAliveCheckPolls = 10;

std::atomic<bool> g_stop{false};
// Page-aligned like the slots it is compared with and the view it is copied from (a start just
// past a page boundary makes the copies and compares alias, several times slower).
alignas(kSharedCopyAlignment) SharedDataBlock g_local;
HANDLE g_finished = nullptr;  // set once the file is gone, so a closing console waits for it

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

// Connect failed although the game's data object exists: say why, once per reason.
void ExplainRefusal(const std::string& dataName, std::string& lastReason) {
    NamedMapping probe;
    std::string reason;
    char text[256];
    switch (probe.OpenReadOnly(dataName, kGameDataSize)) {
        case NamedMapping::Result::TooSmall:
            std::snprintf(text, sizeof(text),
                          "[bridge] the game's %s is %zu bytes, expected at least %zu: not mirroring it",
                          dataName.c_str(), probe.ObjectSize(), kGameDataSize);
            reason = text;
            break;
        case NamedMapping::Result::OpenFailed:
        case NamedMapping::Result::MapFailed:
        case NamedMapping::Result::ForeignOwner:  // not reported by Windows objects
            std::snprintf(text, sizeof(text), "[bridge] cannot read the game's %s: error %lu", dataName.c_str(),
                          probe.LastError());
            reason = text;
            break;
        case NamedMapping::Result::Ok:
            reason = "[bridge] the game's lock objects could not be opened (see the line above)";
            break;
        case NamedMapping::Result::NotFound: return;  // it went away meanwhile
    }
    if (reason != lastReason) Tell(stderr, "%s", reason.c_str());
    lastReason = reason;
}

enum class Ended { Game, Child, Stop };

// Parent mode's child: the game itself, or a launcher that starts the game and may exit at once.
struct Child {
    HANDLE process = nullptr;
    bool gone = false;      // it has exited (and been noticed)
    bool gameSeen = false;  // a game was mirrored while it ran

    // The child has exited and JustExited has not told so yet.
    bool ExitPending() const { return process && !gone && WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }
    // True once, when the child is first seen to have exited.
    bool JustExited() {
        if (!ExitPending()) return false;
        gone = true;
        return true;
    }
    // Sleeps `ms`, or less when the child exits meanwhile.
    void Pause(DWORD ms) const {
        if (process && !gone) {
            WaitForSingleObject(process, ms);
        } else {
            Sleep(ms);
        }
    }
    DWORD ExitCode() const {
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        return code;
    }
};

// What one mirrored game cost, printed when it ends (the figures are for people, not checks).
struct MirrorStats {
    uint64_t polls = 0;
    uint64_t publications = 0;
    int64_t aliveTicks = 0;  // is the game (and the child) still there
    int64_t copyTicks = 0;   // CopyTelemetry, the game's lock included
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

// The child exited while its game was being mirrored. When the child was the game, its objects
// went with it once the bridge lets go of them too; a game that a launcher started lives on in
// a process of its own, and its objects are still there to connect to again.
bool GameOutlivesChild(GameConnector& connector) {
    connector.Disconnect();
    return connector.Connect();
}

// Mirrors one connected game until it ends, the child exits with it, or the bridge is stopped.
Ended Mirror(GameConnector& connector, BridgeFile& file, Child& child, MirrorStats& stats) {
    SharedDataBlock* local = &g_local;
    std::memset(local, 0, sizeof(SharedDataBlock));
    void* out = file.Data();
    bool published = false;
    for (;;) {
        if (g_stop.load()) return Ended::Stop;
        const int64_t ta = Ticks();
        if (stats.polls % kAliveCheckPolls == 0) {
            if (!connector.IsConnected()) return Ended::Game;
            if (child.JustExited()) {
                if (!GameOutlivesChild(connector)) return Ended::Child;
                Tell(stdout,
                     "[bridge] the game's launcher exited (code %lu); the game runs on: mirroring it until it ends",
                     child.ExitCode());
            }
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

// Says, once per reason, why the bridge file could not be made.
void ExplainFileFailure(BridgeFile::Result result, DWORD error, const std::string& shownPath, std::string& lastReason) {
    char text[512];
    switch (result) {
        case BridgeFile::Result::NotOurs:
            std::snprintf(text, sizeof(text),
                          "[bridge] %s exists and is not ours to replace (error %lu: another user's file, or "
                          "one held open in this Wine session): not writing into it. Its owner, or root, must "
                          "remove it; trying again every %lu s",
                          shownPath.c_str(), error, kFileRetryMs / 1000);
            break;
        default:
            std::snprintf(text, sizeof(text), "[bridge] cannot create %s: error %lu", shownPath.c_str(), error);
            break;
    }
    if (text != lastReason) Tell(stderr, "%s", text);
    lastReason = text;
}

int Run(const BridgeCommand& cmd) {
    const GameObjectNames names = GameObjectNames::WithSuffix(cmd.nameSuffix);
    const std::string shownPath = "/dev/shm/" + std::string(kBridgeFileName) + cmd.nameSuffix;

    Child child;
    if (!cmd.gameCommandLine.empty()) {
        child.process = StartGame(cmd.gameCommandLine);
        if (!child.process) {
            Tell(stderr, "[bridge] cannot start the game: error %lu", GetLastError());
            return 1;
        }
    }
    // The bridge stands in for the game towards its launcher: it ends when the game does.
    auto childExitCode = [&]() -> int {
        if (!child.process) return 0;
        WaitForSingleObject(child.process, INFINITE);
        const DWORD code = child.ExitCode();
        CloseHandle(child.process);
        return static_cast<int>(code);
    };

    // Two bridges on one file would overwrite each other's slots; the game still starts.
    HANDLE single = CreateMutexW(
        nullptr, FALSE, WideName("Local\\RimtorBridge_" + std::string(kBridgeFileName) + cmd.nameSuffix).c_str());
    if (single && GetLastError() == ERROR_ALREADY_EXISTS) {
        Tell(stderr, "[bridge] another rimtor-bridge.exe mirrors to %s already", shownPath.c_str());
        return child.process ? childExitCode() : 1;
    }

    GameConnector connector(names);
    connector.SetTransitionSink([](const char* line) { Say("[bridge] %s", line); });
    connector.SetCopyScope(CopyScope::Everything);  // the file is a whole mirror of the game's block
    BridgeFile file;
    std::string lastRefusal;
    std::string lastFileFailure;
    bool waiting = false;
    ULONGLONG graceEnd = 0;
    while (!g_stop.load()) {
        if (child.JustExited()) {
            // From now on only a game that outlives the child, or appears soon after it, is mirrored.
            // The bridge holds none of the game's objects here, so they exist only if a game holds them.
            const bool gameThere = NamedMapping::Exists(names.data);
            // The child was the game, or its launcher and the game has come and gone: done.
            if (child.gameSeen && !gameThere) break;
            // A launcher that started the game says so with 0; any other code is a start that failed.
            if (!gameThere && child.ExitCode() != 0) {
                Tell(stdout, "[bridge] the game's command exited with code %lu before the game was up: ending",
                     child.ExitCode());
                break;
            }
            graceEnd = GetTickCount64() + static_cast<ULONGLONG>(cmd.launcherGraceSeconds) * 1000;
            if (gameThere) {
                Tell(stdout,
                     "[bridge] the game's launcher exited (code %lu); its game is up: mirroring it until it ends",
                     child.ExitCode());
            } else {
                Tell(stdout,
                     "[bridge] the game's launcher exited (code %lu) before the game was up: waiting up to "
                     "%d s for the game",
                     child.ExitCode(), cmd.launcherGraceSeconds);
            }
        }
        if (child.gone && GetTickCount64() >= graceEnd) {
            Tell(stdout, "[bridge] no game to mirror %d s after its launcher exited: ending", cmd.launcherGraceSeconds);
            break;
        }
        if (!connector.Connect()) {
            if (NamedMapping::Exists(names.data)) ExplainRefusal(names.data, lastRefusal);
            if (!waiting) Say("[bridge] waiting for the game");
            waiting = true;
            child.Pause(kWaitForGameMs);
            continue;
        }
        lastRefusal.clear();
        if (child.process && !child.gone) child.gameSeen = true;
        const BridgeFile::Result made = file.Create(shownPath, GetCurrentProcessId());
        if (made != BridgeFile::Result::Ok) {
            ExplainFileFailure(made, file.Error(), shownPath, lastFileFailure);
            connector.Disconnect();
            for (DWORD t = 0; t < kFileRetryMs && !g_stop.load() && !child.ExitPending(); t += kWaitForGameMs) {
                child.Pause(kWaitForGameMs);
            }
            continue;
        }
        lastFileFailure.clear();
        waiting = false;
        if (!file.Private()) {
            Tell(stderr, "[bridge] warning: Wine made %s readable by other users (asked for 0600); mirroring anyway",
                 shownPath.c_str());
        }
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
        // Without its child the bridge mirrors one game, the one it waited for or followed.
        if (ended != Ended::Game || cmd.once || child.gone) break;
    }
    file.Remove();
    if (single) CloseHandle(single);
    return childExitCode();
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
    SetBridgeQuiet(cmd.quiet);
    std::string logProblem;
    const std::string logPath = OpenBridgeLog(cmd.nameSuffix, logProblem);
    if (logPath.empty()) {
        Tell(stderr, "[bridge] no log file (%s): the lines go to the console only", logProblem.c_str());
    } else {
        Say("[bridge] rimtor-bridge %s; this log: %s", kAppVersion, logPath.c_str());
    }
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    // Sleep(1) then sleeps about 1 ms instead of a 15.6 ms scheduler tick.
    timeBeginPeriod(1);
    const int code = Run(cmd);
    timeEndPeriod(1);
    SetEvent(g_finished);
    return code;
}
