// Main-thread cost of one window frame at its heaviest (graph mode, every section open, full
// plot buffers), of the main window alone and of the graphs window alone.
#include "../tests/support/PlatformParts.h"
#include "GuiBenchScene.h"

#include "game/GameConnector.h"
#include "gui/GraphsWindow.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "logging/TelemetryLogger.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_WholeFrame(benchmark::State& st) {
    static FFBEngine engine;
    gui_bench::Scene scene(engine);
    for (auto _ : st) scene.Frame();
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

void BM_MainWindow(benchmark::State& st) {
    static FFBEngine engine;
    gui_bench::Scene scene(engine);
    PlatformParts platform_parts;
    for (auto _ : st) {
        ImGui::NewFrame();
        DrawMainWindow(engine.SettingsForTest(), engine, scene.State().panel, scene.State().graphs,
                       MainWindowContext{scene.Platform(), 0, scene.Configuration(), scene.Follower(),
                                         platform_parts.game, *platform_parts.wheels, scene.Telemetry(),
                                         scene.Buttons(), scene.WheelTest()});
        ImGui::Render();
    }
}
BENCHMARK(BM_MainWindow)->Unit(benchmark::kMicrosecond);

void BM_GraphsWindow(benchmark::State& st) {
    static FFBEngine engine;
    gui_bench::Scene scene(engine);
    const GameStatus game{true, true, true, 10, 0};
    for (auto _ : st) {
        ImGui::NewFrame();
        DrawGraphsWindow(engine.Settings(), nullptr, scene.State().graphs, game);
        ImGui::Render();
    }
}
BENCHMARK(BM_GraphsWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Saves made by the panels land in a scratch directory, not in the caller's config.ini.
    const auto dir = std::filesystem::temp_directory_path() / "rimtor_bench_gui";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
