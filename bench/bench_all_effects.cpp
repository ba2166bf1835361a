// Cost of one force computation with every effect, filter and detector switched on and the
// telemetry making all of them work at once (braking with a lockup and ABS, the rear spinning
// under throttle, both axles sliding, a kerb, the wheel beyond full lock). Reports the share of
// the 2.5 ms physics period and the heap allocations per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <new>

#include "../tests/support/AllEffectsSettings.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Counting replacements of the global allocation functions; the matching deletes hand every block
// back to free (GCC cannot see that these pairs belong together).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kPi = std::numbers::pi;

void Fill(VehicleTelemetry& v, int frame) {
    const double t = frame * 0.01;
    const double speed = 40.0 + 5.0 * std::sin(t);
    std::strncpy(v.mVehicleName, "Bench Car", sizeof(v.mVehicleName) - 1);
    v.mDeltaTime = 0.01;
    v.mElapsedTime = 1.0 + t;
    v.mPhysicalSteeringWheelRange = 9.4247f;
    v.mLocalVelocity[2] = speed;
    v.mLocalAcceleration[0] = 12.0 + 3.0 * std::sin(3.0 * t);
    v.mLocalAcceleration[1] = 2.0 * std::sin(40.0 * t);
    v.mLocalAcceleration[2] = -8.0;
    v.mLocalAngularVelocity[1] = 0.6 * std::sin(2.0 * t);
    v.mSteeringRaw = 1.002 + 0.001 * std::sin(5.0 * t);  // just beyond full lock
    v.mThrottleRaw = 0.8;
    v.mBrakeRaw = 0.9;
    v.mSteeringShaftTorque = 8.0 + 2.0 * std::sin(7.0 * t);
    for (int w = 0; w < 4; ++w) {
        WheelTelemetry& k = v.mWheel[w];
        const bool front = w < 2;
        const double slip = front ? -0.2 : 0.45;
        k.mTireLoad = 4500.0 + 500.0 * std::sin(t + w);
        k.mGripFract = front ? 0.7 : 0.8;
        k.mSuspForce = 4000.0 + 800.0 * std::sin(9.0 * t + w);
        k.mSuspensionDeflection = 0.03;
        k.mRideHeight = front ? 0.0015 : 0.04;  // front scraping
        k.mUndeflectedRadiusCm = 33;
        k.mGroundVelocityLong = speed;
        k.mPatchVelocityLong = slip * speed;
        k.mPatchVelocityLat = 2.5 + 0.5 * std::sin(4.0 * t + w);
        k.mWheelRotation = -(1.0 + slip) * speed / 0.33;
        k.mBrakePressure = 0.8 + 0.2 * std::sin(2.0 * kPi * 15.0 * t + w);
        k.mVerticalTireDeflection = 0.01 + 0.001 * std::sin(2.0 * kPi * 20.0 * t + w);
        k.mLateralForce = 3000.0;
        k.mSurfaceType = (frame % 50 < 5 && !front) ? 5 : 0;  // a kerb now and then
    }
}

void BM_CalculateForceAllEffects(benchmark::State& state) {
    static FFBEngine engine;  // the engine is large; one per process, as in the program
    Preset preset;
    EnableAllEffects(preset);
    preset.Apply(engine);

    static VehicleTelemetry frames[64];
    for (int f = 0; f < 64; ++f) Fill(frames[f], f);

    long allocations = 0;
    long calls = 0;
    int frame = 0;
    for (auto _ : state) {
        const long before = g_allocations.load(std::memory_order_relaxed);
        // The game writes at 100 Hz: each record is seen by four calls.
        const VehicleTelemetry& rec = frames[(calls / 4) % 64];
        benchmark::DoNotOptimize(engine.CalculateForce(&rec, "Hypercar", "Bench Car", 0.3f, true, 0.0025, 0));
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++calls;
        if (++frame == 7) {  // the window drains the queue about once per frame (not counted)
            frame = 0;
            benchmark::DoNotOptimize(engine.TakeSnapshots());
        }
    }
    state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(calls);
    state.counters["share_of_2.5ms_%"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.0025 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculateForceAllEffects)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
