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
    int i = 0;
    for (auto _ : state) {
        in.elapsed_time = i * 0.0025;
        in.speed = 45.0 + std::sin(i * 0.001);
        const double x = 5.0 * std::sin(i * 0.3) + 0.5 * std::sin(i * 1.7);
        benchmark::DoNotOptimize(f.Filter(x, in, p));
        ++i;
    }
    state.counters["share_of_2.5ms_%"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.0025 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaseTorqueFilterBothNotches);

static void BM_NotchDesignAndStep(benchmark::State& state) {
    Biquad bq;
    int i = 0;
    for (auto _ : state) {
        DesignNotch(bq, 20.0 + (i & 15), 400.0, 2.0);
        benchmark::DoNotOptimize(bq.Process(std::sin(i * 0.3)));
        ++i;
    }
}
BENCHMARK(BM_NotchDesignAndStep);

BENCHMARK_MAIN();
