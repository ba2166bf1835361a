// Cost of one CopyTelemetry for a full Le Mans grid (60 active cars) with every update flag set,
// and of the other calls the force loop makes on every physics tick.
#include "game/GameConnector.h"
#include "game/NamedEvent.h"
#include "game/NamedMapping.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr double kPhysicsPeriodNs = 2.5e6;

struct Grid {
    Grid() : names(GameObjectNames::WithSuffix("_bench_" + std::to_string(::getpid()))) {
        bool created = false;
        data.CreateOrOpen(names.data, kSharedDataBlockSize, &created);
        auto& b = *static_cast<SharedDataBlock*>(data.Data());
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
        connector = std::make_unique<GameConnector>(names);
        connector->SetTransitionSink([](const char*) {});
        connector->Connect();
        block = &b;
    }
    ~Grid() {
        connector.reset();
        data.Close();
        NamedMapping::Unlink(names.data);
        NamedMapping::Unlink(names.lockData);
        NamedEvent::Unlink(names.lockEvent);
    }
    GameObjectNames names;
    NamedMapping data;
    SharedDataBlock* block = nullptr;
    std::unique_ptr<GameConnector> connector;
    alignas(kSharedCopyAlignment) static inline SharedDataBlock dst_block{};  // as the force loop's copy
    SharedDataBlock* dst = &dst_block;
};

Grid& TheGrid() {
    static Grid grid;
    return grid;
}

void BM_CopyTelemetry60Cars(benchmark::State& state) {
    Grid& g = TheGrid();
    double t = 1.0;
    for (auto _ : state) {
        // A new physics sample each time, as in a running session.
        g.block->mVehicleTelemetry[17].mElapsedTime = (t += 0.0025);
        benchmark::DoNotOptimize(g.connector->CopyTelemetry(*g.dst));
        benchmark::ClobberMemory();
    }
    // Seconds per copy divided by 1 % of the physics period: the share in percent.
    state.counters["pct_of_2.5ms"] = benchmark::Counter(
        kPhysicsPeriodNs * 1e-9 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyTelemetry60Cars)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_IsConnectedAndIsStale(benchmark::State& state) {
    Grid& g = TheGrid();
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.connector->IsConnected());
        benchmark::DoNotOptimize(g.connector->IsStale(100));
    }
}
BENCHMARK(BM_IsConnectedAndIsStale)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
