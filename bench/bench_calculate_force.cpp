// Cost of one force computation on a car lapping at speed: time per call, its share of the
// 2.5 ms physics period, and heap allocations per call (global operator new is counted here).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../tests/support/AllEffectsSettings.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"
#include "game/SharedMemoryLayout.h"

// The counting operator new below forwards to malloc; GCC cannot see the pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kPeriodNs = 2.5e6;

// A car at 50 m/s through a long bend with a kerb, some braking and throttle: the game's record
// changes every fourth call (100 Hz telemetry, 400 Hz engine).
struct Lap {
    VehicleTelemetry t{};
    int calls = 0;

    Lap() {
        t.mDeltaTime = 0.01;
        t.mElapsedTime = 100.0;
        std::strcpy(t.mVehicleName, "Bench Car #7");
        std::strcpy(t.mTrackName, "Bench Ring");
        t.mPhysicalSteeringWheelRange = 9.4247f;
        for (WheelTelemetry& w : t.mWheel) {
            w.mUndeflectedRadiusCm = 33;
            w.mGripFract = 1.0;
        }
        Frame();
    }

    void Frame() {
        const double s = t.mElapsedTime;
        const double speed = 50.0 + 5.0 * std::sin(0.3 * s);
        const double steer = 0.3 * std::sin(0.7 * s);
        t.mLocalVelocity[2] = -speed;
        t.mLocalAcceleration[0] = 12.0 * steer;
        t.mLocalAcceleration[2] = 3.0 * std::sin(0.9 * s);
        t.mLocalVelocity[1] = 0.02 * std::sin(25.0 * s);
        t.mLocalAngularVelocity[1] = 0.4 * steer;
        t.mLocalAngularAcceleration[1] = 0.3 * std::cos(0.7 * s);
        t.mSteeringRaw = steer;
        t.mSteeringShaftTorque = 12.0 * steer + 0.3 * std::sin(60.0 * s);
        t.mThrottleRaw = std::max(0.0, std::sin(0.9 * s));
        t.mBrakeRaw = std::max(0.0, -std::sin(0.9 * s));
        for (int i = 0; i < 4; ++i) {
            WheelTelemetry& w = t.mWheel[i];
            const double side = (i % 2 == 0) ? -1.0 : 1.0;
            w.mTireLoad = 4500.0 + 800.0 * side * steer;
            w.mSuspForce = 4000.0 + 700.0 * side * steer;
            w.mSuspensionDeflection = 0.03 + 0.005 * side * steer;
            w.mRideHeight = 0.04;
            w.mLateralForce = 3000.0 * steer;
            w.mGripFract = 1.0 - 0.2 * std::fabs(steer);
            w.mPatchVelocityLat = 0.5 * steer;
            w.mPatchVelocityLong = 0.2 * t.mBrakeRaw - 0.1 * t.mThrottleRaw;
            w.mGroundVelocityLong = speed;
            w.mWheelRotation = speed / 0.33 * (1.0 - 0.05 * t.mBrakeRaw);
            w.mBrakePressure = t.mBrakeRaw;
            w.mVerticalTireDeflection = 0.004 + 0.001 * std::sin(40.0 * s + i);
            w.mSurfaceType = (std::fmod(s, 7.0) < 0.2 && i >= 2) ? 5 : 0;
        }
    }

    const VehicleTelemetry* Next() {
        if (++calls % 4 == 0) {
            t.mElapsedTime += 0.01;
            Frame();
        }
        return &t;
    }
};

struct Rig {
    FFBEngine engine;
    Lap lap;
    explicit Rig(bool everything) {
        if (everything) {
            Preset preset;
            EnableAllEffects(preset);
            preset.Apply(engine.SettingsForTest());
        }
        for (int i = 0; i < 4000; ++i) Step();  // past seeding, learning and the first snapshots
    }
    double Step() {
        const double f = engine.CalculateForce(lap.Next(), "Hypercar", "Bench Car #7", 0.1f, true, 0.0025, 0);
        if (lap.calls % 7 == 0) engine.TakeSnapshots();  // the graphs window, every ~16 ms
        return f;
    }
};

void Run(benchmark::State& state, bool everything) {
    Rig rig(everything);
    long long allocs = 0, calls = 0;
    // The queue is not drained here (a hidden graphs window): once full, snapshots are dropped.
    // Draining allocates the replacement buffer on the GUI thread's side, not in this call.
    for (auto _ : state) {
        const long long before = g_allocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(
            rig.engine.CalculateForce(rig.lap.Next(), "Hypercar", "Bench Car #7", 0.1f, true, 0.0025, 0));
        allocs += g_allocations.load(std::memory_order_relaxed) - before;
        ++calls;
    }
    state.counters["allocs_per_call"] = calls ? static_cast<double>(allocs) / calls : 0.0;
}

void BM_CalculateForce_Defaults(benchmark::State& state) { Run(state, false); }
void BM_CalculateForce_AllEffects(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_CalculateForce_Defaults);
BENCHMARK(BM_CalculateForce_AllEffects);

// Median over batches, plus allocations, printed as plain figures.
void Report(const char* name, bool everything) {
    Rig rig(everything);
    constexpr int kBatches = 200, kPerBatch = 1000;
    std::vector<double> perCall;
    perCall.reserve(kBatches);
    long long allocs = 0;
    for (int b = 0; b < kBatches; ++b) {
        rig.engine.TakeSnapshots();
        const long long before = g_allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerBatch; ++i) {
            // A full queue drops snapshots; it never allocates.
            benchmark::DoNotOptimize(
                rig.engine.CalculateForce(rig.lap.Next(), "Hypercar", "Bench Car #7", 0.1f, true, 0.0025, 0));
        }
        const auto t1 = std::chrono::steady_clock::now();
        allocs += g_allocations.load() - before;
        perCall.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kPerBatch);
    }
    std::sort(perCall.begin(), perCall.end());
    const double median = perCall[perCall.size() / 2];
    std::printf("%-12s median %.0f ns per call = %.4f %% of the 2.5 ms period; %.4f heap allocations per call\n", name,
                median, 100.0 * median / kPeriodNs, static_cast<double>(allocs) / (kBatches * kPerBatch));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report("defaults", false);
    Report("all effects", true);
    return 0;
}
