// Cost of the configuration file operations on the main thread: building the text (done under
// the engine mutex, so it bounds how long a save can hold up the force loop), the full atomic
// save with its flush to disk, and the start-up reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "ffb/Preset.h"

namespace {

namespace fs = std::filesystem;

// The settings record the configuration reads and writes, as the program's window holds it.
EngineSettings& Engine() {
    static EngineSettings settings = [] {
        EngineSettings s;
        Preset().Apply(s);
        return s;
    }();
    return settings;
}

// A working directory holding a config.ini with 20 user presets and 40 learned loads.
struct Workspace {
    Config config;
    Workspace() {
        dir = fs::temp_directory_path() / ("rimtor_bench_config_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
        config.LoadPresets();
        for (int n = 0; n < 20; ++n) config.presets.emplace_back("User " + std::to_string(n), false);
        for (int n = 0; n < 20; ++n) {
            config.SetStaticLoad("Vehicle " + std::to_string(n), 4000.0 + n);
            config.SetStaticLoad("Vehicle " + std::to_string(n) + "_rear", 5000.0 + n);
        }
        config.Save(Engine());
    }
    ~Workspace() {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
    fs::path dir;
};

Workspace& Ws() {
    static Workspace ws;
    return ws;
}

void BM_SerializeConfig(benchmark::State& state) {
    Config& config = Ws().config;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = config.SerializeConfig(Engine());
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeConfig)->Unit(benchmark::kMicrosecond);

void BM_SaveAtomic(benchmark::State& state) {
    Config& config = Ws().config;
    for (auto _ : state) benchmark::DoNotOptimize(config.Save(Engine()));
}
BENCHMARK(BM_SaveAtomic)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    Config& config = Ws().config;
    for (auto _ : state) config.Load(Engine());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

void BM_LoadPresets(benchmark::State& state) {
    Config& config = Ws().config;
    for (auto _ : state) config.LoadPresets();
    state.counters["presets"] = static_cast<double>(config.presets.size());
}
BENCHMARK(BM_LoadPresets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
