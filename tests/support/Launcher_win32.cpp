// A game launcher as some games have: starts the game and exits, at once or after a while, with
// a code of its own. For the bridge's test under Wine (scripts/bridge-wine-test).
//   launcher.exe [--wait-ms N] [--exit-code N] [GAME.EXE [arguments...]]
#include "BridgeCommandLine.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
    const std::wstring line = GetCommandLineW();
    const std::vector<CommandLineWord> words = SplitCommandLine(line);
    DWORD waitMs = 0;
    int exitCode = 0;
    size_t i = 1;
    for (; i + 1 < words.size(); i += 2) {
        if (words[i].text == L"--wait-ms") {
            waitMs = std::wcstoul(words[i + 1].text.c_str(), nullptr, 10);
        } else if (words[i].text == L"--exit-code") {
            exitCode = static_cast<int>(std::wcstol(words[i + 1].text.c_str(), nullptr, 10));
        } else {
            break;
        }
    }
    if (i < words.size()) {
        std::wstring game = line.substr(words[i - 1].end);
        game.erase(0, game.find_first_not_of(L" \t"));
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, game.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            std::fprintf(stderr, "launcher: cannot start the game: error %lu\n", GetLastError());
            return 1;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    std::printf("launcher: started the game, exiting\n");
    std::fflush(stdout);
    Sleep(waitMs);
    return exitCode;
}
