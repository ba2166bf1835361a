// Cost of the base-torque filter path with both notches on (flat-spot notch following the
// wheel, static notch), coefficients redesigned every sample as in the force computation.
#include "ffb/BaseTorqueFilter.h"
#include "ffb/Biquad.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void BM_BaseTorqueFilterBothNotches(benchmark::State& state) {
    BaseTorqueFilter f;
    BaseTorqueFilterParams p;
    p.steering_shaft_smoothing = 0.01;
    p.flatspot_suppression = true;
    p.static_notch_enabled = true;
    BaseTorqueFilterInput in;
    in.speed = 45.0;
    in.wheel_radius_cm = 34;
    // Inputs computed up front so the loop measures the filter alone.
    constexpr int kN = 1024;
    static double torque[kN], speed[kN];
    for (int k = 0; k < kN; ++k) {
        torque[k] = 5.0 * std::sin(k * 0.3) + 0.5 * std::sin(k * 1.7);
        speed[k] = 45.0 + std::sin(k * 0.01);
    }
    int i = 0;
    for (auto _ : state) {
        const int k = i & (kN - 1);
        in.elapsed_time = i * 0.0025;
        in.speed = speed[k];
        benchmark::DoNotOptimize(f.Filter(torque[k], in, p));
        ++i;
    }
    state.SetLabel("share of the 2.5 ms period = Time / 2.5e6 ns");
}
BENCHMARK(BM_BaseTorqueFilterBothNotches);

static void BM_NotchDesignAndStep(benchmark::State& state) {
    Biquad bq;
    int i = 0;
    for (auto _ : state) {
        DesignNotch(bq, 20.0 + (i & 15), 400.0, 2.0);
        benchmark::DoNotOptimize(bq.Process((i & 7) - 3.5));
        ++i;
    }
}
BENCHMARK(BM_NotchDesignAndStep);

BENCHMARK_MAIN();
