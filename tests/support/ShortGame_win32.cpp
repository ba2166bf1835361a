// A game whose "LMU_Data" section is shorter than the block readers map (some documents give
// 324,820 bytes): holds such a section for a while so that the bridge's refusal can be checked.
//   short_game.exe NAME-SUFFIX SIZE SECONDS
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: short_game.exe NAME-SUFFIX SIZE SECONDS\n");
        return 2;
    }
    NamedMapping data;
    const std::string name = std::string(kSharedMemoryName) + argv[1];
    if (data.CreateOrOpen(name, std::strtoul(argv[2], nullptr, 10), nullptr) != NamedMapping::Result::Ok) {
        std::fprintf(stderr, "short_game: cannot create %s (error %lu)\n", name.c_str(), data.LastError());
        return 1;
    }
    std::printf("short_game: %s is up\n", name.c_str());
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::atof(argv[3]) * 1000));
    return 0;
}
