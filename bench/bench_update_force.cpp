// Cost of DirectInputFFB::UpdateForce on the force loop, and how many device writes a lap-like
// force signal causes.
#include "core/Upsampler.h"
#include "io/DeviceDirectory.h"
#include "io/DirectInputFFB.h"
#include "io/VirtualWheel.h"
#include "logging/Logger.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Rig {
    Rig() {
        wheel = std::make_shared<VirtualWheel>();
        ffb = std::make_unique<DirectInputFFB>([w = wheel] { return std::make_unique<DeviceDirectory>(nullptr, w); },
                                               clock, wheel);
        ffb->Init(nullptr);
        ffb->SelectDevice(DeviceInfo{kVirtualWheelGuid, kVirtualWheelName});
    }
    ManualTickClock clock{100000};
    std::shared_ptr<VirtualWheel> wheel;
    std::unique_ptr<DirectInputFFB> ffb;
};

// The common tick: the magnitude did not change, nothing reaches the device.
void BM_UpdateForceUnchanged(benchmark::State& state) {
    Rig rig;
    rig.ffb->UpdateForce(0.4321);
    double force = 0.4321;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.ffb->UpdateForce(force));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateForceUnchanged)->Repetitions(9)->ReportAggregatesOnly(true);

// A changed magnitude handed to the (virtual) device.
void BM_UpdateForceChanged(benchmark::State& state) {
    Rig rig;
    double force = 0.25;
    for (auto _ : state) {
        force = -force;
        benchmark::DoNotOptimize(rig.ffb->UpdateForce(force));
    }
}
BENCHMARK(BM_UpdateForceChanged)->Repetitions(9)->ReportAggregatesOnly(true);

// Device writes per second for a synthetic 90 s lap at 1 kHz: a 400 Hz force of slow cornering load,
// optionally a light road texture, and a kerb strike, resampled to 1 kHz. The real figure is the
// "Hardware" rate against the game simulator.
void BM_LapDeviceWrites(benchmark::State& state) {
    const bool texture = state.range(0) != 0;
    for (auto _ : state) {
        Rig rig;
        Upsampler resampler;  // the force loop's own 400 Hz -> 1 kHz resampling
        const int ticks = 90 * 1000;
        double physics = 0.0;
        int64_t writes = 0;
        for (int i = 0; i < ticks; ++i) {
            const double t = i / 1000.0;
            const bool fresh = i % 5 == 2 || i % 5 == 4;  // 2 of every 5 ticks: a new physics value
            if (fresh) {
                const double corner = 0.55 * std::sin(2 * M_PI * t / 18.0) * (std::fmod(t, 18.0) < 9.0 ? 1 : 0);
                const double road = texture ? 0.004 * std::sin(2 * M_PI * 35.0 * t) : 0.0;
                const double kerb = (std::fmod(t, 30.0) > 12.0 && std::fmod(t, 30.0) < 12.4)
                                        ? 0.08 * std::sin(2 * M_PI * 60.0 * t)
                                        : 0.0;
                physics = corner + road + kerb;
            }
            if (rig.ffb->UpdateForce(resampler.Step(physics, fresh))) ++writes;
        }
        state.counters["writes_per_s"] = static_cast<double>(writes) / 90.0;
    }
}
BENCHMARK(BM_LapDeviceWrites)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
