// The native side of the bridge's test under Wine: maps /dev/shm/RimtorBridge_LMU_Data<suffix> as
// the Linux program does and checks, while rimtor-bridge.exe mirrors rimtor-sim.exe, that the
// header is valid, the heartbeat and the publications move, the published slot holds the
// simulator's session and a running clock, and (unless --no-removal) that the file goes when the
// game ends. Rates are printed, never judged.
//   bridge_file_check PATH --track T --vehicle V [--no-removal] [--timeout S]
#include "game/BridgeFormat.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Mapped {
    const void* data = nullptr;
    size_t size = 0;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "bridge_file_check: FAILED: %s\n", what.c_str());
    return 1;
}

// Maps the file once it is there with a valid header; the mapping outlives the file's name.
BridgeCheck TryMap(const std::string& path, Mapped& m) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return BridgeCheck::TooSmall;
    struct stat st {};
    BridgeCheck check = BridgeCheck::TooSmall;
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= kBridgePage) {
        void* p = mmap(nullptr, st.st_size, PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            check = BridgeCheckHeader(p, st.st_size);
            if (check == BridgeCheck::Ok) {
                m.data = p;
                m.size = st.st_size;
            } else {
                munmap(p, st.st_size);
            }
        }
    }
    close(fd);
    return check;
}

// One consistent copy of the published slot.
bool ReadPublished(const void* file, SharedDataBlock& out) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        BridgeRead read{};
        if (!BridgeReadBegin(file, read)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        std::memcpy(&out, read.data, sizeof(SharedDataBlock));
        if (BridgeReadValid(file, read)) return true;
    }
    return false;
}

uint64_t Publications(const void* file) {
    return __atomic_load_n(&static_cast<const BridgeHeader*>(file)->publications, __ATOMIC_ACQUIRE);
}

const char* PlayerVehicle(const SharedDataBlock& b) {
    const VehicleScoring* s = PlayerScoring(b);
    return s ? s->mVehicleName : "";
}

double PlayerElapsed(const SharedDataBlock& b) {
    const VehicleTelemetry* t = PlayerTelemetry(b);
    return t ? t->mElapsedTime : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("usage: bridge_file_check PATH --track T --vehicle V [--no-removal] [--timeout S]");
    const std::string path = argv[1];
    std::string track, vehicle;
    bool checkRemoval = true;
    double timeoutS = 20;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--track" && i + 1 < argc)
            track = argv[++i];
        else if (a == "--vehicle" && i + 1 < argc)
            vehicle = argv[++i];
        else if (a == "--timeout" && i + 1 < argc)
            timeoutS = std::atof(argv[++i]);
        else if (a == "--no-removal")
            checkRemoval = false;
        else
            return Fail("unknown option " + a);
    }
    const auto deadline = SteadyClock::now() + std::chrono::duration<double>(timeoutS);
    auto block = std::make_unique<SharedDataBlock>();

    // 1. The file appears with a valid header, and then the simulator's session in its slot.
    Mapped m;
    BridgeCheck check = BridgeCheck::TooSmall;
    while ((check = TryMap(path, m)) != BridgeCheck::Ok) {
        if (SteadyClock::now() > deadline)
            return Fail("no valid bridge file at " + path + ": " + BridgeCheckText(check));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (;;) {
        if (ReadPublished(m.data, *block) && track == block->mScoring.mTrackName && vehicle == PlayerVehicle(*block) &&
            PlayerElapsed(*block) > 0)
            break;
        if (SteadyClock::now() > deadline) {
            return Fail(std::string("the published slot never held the session: track '") + block->mScoring.mTrackName +
                        "', vehicle '" + PlayerVehicle(*block) + "'");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // 2. Everything moves while the simulator drives: heartbeat, publications, the player's clock.
    const uint64_t beat0 = BridgeHeartbeat(m.data), pub0 = Publications(m.data);
    const double elapsed0 = PlayerElapsed(*block);
    const auto t0 = SteadyClock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!ReadPublished(m.data, *block)) return Fail("the published slot stayed busy");
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    const uint64_t beat1 = BridgeHeartbeat(m.data), pub1 = Publications(m.data);
    const double elapsed1 = PlayerElapsed(*block);
    if (beat1 <= beat0) return Fail("the heartbeat stood still");
    if (pub1 <= pub0) return Fail("nothing was published while the simulator drove");
    if (!(elapsed1 > elapsed0)) {
        return Fail("the player's mElapsedTime did not advance: " + std::to_string(elapsed0) + " -> " +
                    std::to_string(elapsed1));
    }
    const double lagMs = (std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                          BridgeHeartbeatUnixNs(m.data) / 1e9) *
                         1000;
    std::printf(
        "bridge_file_check: %.0f heartbeats/s, %.0f publications/s, player clock %.3f -> %.3f s, "
        "last beat %.1f ms ago\n",
        (beat1 - beat0) / seconds, (pub1 - pub0) / seconds, elapsed0, elapsed1, lagMs);

    // 3. The file goes with the game.
    if (checkRemoval) {
        struct stat st {};
        while (stat(path.c_str(), &st) == 0) {
            if (SteadyClock::now() > deadline) return Fail(path + " was not removed after the game ended");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("bridge_file_check: %s removed\n", path.c_str());
    }
    munmap(const_cast<void*>(m.data), m.size);
    return 0;
}
