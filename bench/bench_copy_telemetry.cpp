// Cost of one CopyTelemetry for a full Le Mans grid (60 active cars) with every update flag set,
// from a plain LMU_Data (under its lock) and from the Proton bridge's file, and of the other calls
// the force loop makes on every physics tick.
#include "game/BridgeFormat.h"
#include "game/GameConnector.h"
#include "game/GameLock.h"
#include "game/NamedEvent.h"
#include "game/NamedMapping.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr double kPhysicsPeriodNs = 2.5e6;

void FillGrid(SharedDataBlock& b) {
    std::memset(&b, 0, sizeof(b));
    for (int e : {SME_ENTER, SME_EXIT, SME_UPDATE_SCORING, SME_UPDATE_TELEMETRY, SME_UPDATE_PATHS})
        b.mGeneric.mEventState[e] = 1;
    std::strcpy(b.mScoring.mTrackName, "Circuit de la Sarthe");
    b.mScoring.mNumVehicles = 60;
    b.mScoring.mInRealtime = 1;
    b.mScoring.mGamePhase = 5;
    b.mResultsStreamSize = 20000;
    std::memset(b.mResultsStream, 'x', 20000);
    b.mActiveVehicles = 60;
    b.mPlayerHasVehicle = 1;
    b.mPlayerVehicleIndex = 17;
    for (int i = 0; i < 60; ++i) {
        std::snprintf(b.mVehicleScoring[i].mVehicleName, 64, "Car #%d", i);
        b.mVehicleTelemetry[i].mElapsedTime = 1.0;
    }
}

int64_t UnixNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The game's objects (as the game or the simulator makes them), or the bridge's file alone.
struct Grid {
    explicit Grid(bool bridge)
        : names(GameObjectNames::WithSuffix((bridge ? "_bench_b" : "_bench_m") + std::to_string(::getpid()))) {
        bool created = false;
        if (bridge) {
            data.CreateOrOpen(names.bridge, kBridgeFileSize, &created);
            BridgeInitHeader(data.Data(), 1);
            auto game = std::make_unique<SharedDataBlock>();
            FillGrid(*game);
            BridgeBeat(data.Data(), UnixNowNs());
            BridgePublish(data.Data(), *game);
        } else {
            lock.Open(names.lockData, names.lockEvent);
            data.CreateOrOpen(names.data, kSharedDataBlockSize, &created);
            block = static_cast<SharedDataBlock*>(data.Data());
            FillGrid(*block);
        }
        connector = std::make_unique<GameConnector>(names);
        connector->SetTransitionSink([](const char*) {});
        if (!connector->Connect() && bridge) {
            BridgeBeat(data.Data(), UnixNowNs());  // a bridge is taken once its heartbeat moves
            connector->Connect();
        }
        if (!connector->IsConnected())
            std::fprintf(stderr, "not connected to %s\n", bridge ? "the bridge" : "the mirror");
    }
    ~Grid() {
        connector.reset();
        data.Close();
        lock.Release();
        NamedMapping::Unlink(names.bridge);
        NamedMapping::Unlink(names.data);
        NamedMapping::Unlink(names.lockData);
        NamedEvent::Unlink(names.lockEvent);
    }
    GameObjectNames names;
    SharedMemoryLock lock;
    NamedMapping data;
    SharedDataBlock* block = nullptr;  // the mirror's live block
    std::unique_ptr<GameConnector> connector;
    alignas(kSharedCopyAlignment) static inline SharedDataBlock dst_block{};  // as the force loop's copy
    SharedDataBlock* dst = &dst_block;
};

Grid& TheGrid(bool bridge) {
    static Grid mirror(false);
    static Grid viaBridge(true);
    return bridge ? viaBridge : mirror;
}

void SetShare(benchmark::State& state) {
    // Seconds per copy divided by 1 % of the physics period: the share in percent.
    state.counters["pct_of_2.5ms"] = benchmark::Counter(kPhysicsPeriodNs * 1e-9 / 100.0,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_CopyTelemetry60Cars(benchmark::State& state) {
    Grid& g = TheGrid(false);
    double t = 1.0;
    for (auto _ : state) {
        // A new physics sample each time, as in a running session.
        g.block->mVehicleTelemetry[17].mElapsedTime = (t += 0.0025);
        benchmark::DoNotOptimize(g.connector->CopyTelemetry(*g.dst));
        benchmark::ClobberMemory();
    }
    SetShare(state);
}
BENCHMARK(BM_CopyTelemetry60Cars)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_CopyTelemetryBridge60Cars(benchmark::State& state) {
    Grid& g = TheGrid(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.connector->CopyTelemetry(*g.dst));
        benchmark::ClobberMemory();
    }
    SetShare(state);
}
BENCHMARK(BM_CopyTelemetryBridge60Cars)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

template <bool kBridge>
void BM_IsConnectedAndIsStale(benchmark::State& state) {
    Grid& g = TheGrid(kBridge);
    for (auto _ : state) {
        if (kBridge) BridgeBeat(g.data.Data(), UnixNowNs());  // the bridge's side, so that it stays
        benchmark::DoNotOptimize(g.connector->IsConnected());
        benchmark::DoNotOptimize(g.connector->IsStale(100));
    }
    if (!g.connector->IsConnected()) state.SkipWithError("disconnected");
}
BENCHMARK(BM_IsConnectedAndIsStale<false>)
    ->Name("BM_IsConnectedAndIsStale")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_IsConnectedAndIsStale<true>)
    ->Name("BM_IsConnectedAndIsStaleBridge")
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
