// The force loop's tick lateness while the window is open: the real force-loop tick runs against
// an absolute 1 ms deadline on one thread while another builds window frames every 16 ms at their
// heaviest (graph mode, every section open), each frame's settings published to the loop as the
// program does. Prints the time of the main window, the frame build time, the time the loop spent
// in each tick and the tick lateness percentiles.
//   bench_gui_loop_timing [seconds] [--no-window] [--rt]
//   (default 10 s; --no-window: the same loop without frames, the baseline on this machine;
//   --rt: the force-loop thread alone asks for real-time priority as the program does)
#include "../tests/support/PlatformParts.h"
#include "GuiBenchScene.h"

#include "base/Clock.h"
#include "base/Globals.h"
#include "base/LoopRates.h"
#include "config/Config.h"
#include "core/FilePlaces.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "core/RealtimePriority.h"
#include "game/GameConnector.h"
#include "gui/GraphsWindow.h"
#include "gui/LogsMenu.h"
#include "gui/MainPanel.h"
#include "io/DirectInputFFB.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Percentiles {
    double p50, p99, max;
};

Percentiles Summarise(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double p) { return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))] / 1000.0; };
    return {at(0.50), at(0.99), v.back() / 1000.0};
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    bool window = true;
    bool realtime = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-window") window = false;
        if (std::string(argv[i]) == "--rt") realtime = true;
    }
    const auto dir = std::filesystem::temp_directory_path() / "rimtor_bench_gui";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    // The program's objects, as its start-up makes them.
    EngineSettings settings;
    LiveLoopRates rates;
    TelemetryLogger telemetry;
    EngineServices services;
    services.telemetry_log = &telemetry;
    services.loop_rates = &rates;
    const auto engine = std::make_unique<FFBEngine>(services);
    FilePlaces places;  // the working directory
    PlatformParts platform_parts;
    SettingsChannel settingsChannel;
    LogRequestChannel logRequests;
    LogSwitchSender logSwitch(logRequests);
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::vector<int64_t> windowNs, frameNs;
    std::thread gui([&] {
        if (!window) {
            ready = true;
            return;
        }
        gui_bench::Scene scene(settings, *engine);
        Config& config = scene.Configuration();
        ready = true;
        int64_t next = rclock::SteadyNowNs();
        while (!stop.load()) {
            const int64_t t0 = rclock::SteadyNowNs();
            ImGui::NewFrame();
            DrawLogsMenuBar(places, config.log_path);
            scene.State().graphs.Feed(engine->TakeSnapshots());
            const int64_t windowStart = rclock::SteadyNowNs();
            DrawMainWindow(settings, *engine, scene.State().panel, scene.State().graphs,
                           MainWindowContext{scene.Platform(), t0, config, scene.Follower(), platform_parts.game,
                                             *platform_parts.wheels, telemetry, scene.Buttons(), scene.WheelTest()});
            const int64_t windowEnd = rclock::SteadyNowNs();
            DrawGraphsWindow(settings, &rates, scene.State().graphs, ReadGameStatus(platform_parts.game));
            ImGui::Render();
            settingsChannel.Publish(PublishedSettings::From(settings, config.log_path));
            logSwitch.Follow(config.auto_start_logging);
            const int64_t t1 = rclock::SteadyNowNs();
            windowNs.push_back(windowEnd - windowStart);
            frameNs.push_back(t1 - t0);
            next += 16000000;
            rclock::SleepUntilNs(std::max(next, t1));
        }
    });
    while (!ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (realtime) {
        // The program's own way (SCHED_FIFO, else RealtimeKit), and its line.
        std::printf("%s\n", rtprio::LoopThreadLine(rtprio::TryLoopThreadRealtime(false)).c_str());
    }

    const int64_t tickNs = 1000000;
    const size_t ticks = static_cast<size_t>(seconds) * 1000;
    std::vector<int64_t> lateness, inTick;
    lateness.reserve(ticks);
    inTick.reserve(ticks);
    // The program's own parts, as main.cpp wires them.
    SystemLoopClock loopClock;
    LoggerSink loopLog;
    ForceLoop loop({platform_parts.game, *platform_parts.wheels, loopClock, *engine, loopLog, telemetry,
                    settingsChannel, logRequests, nullptr, nullptr, &rates});
    int64_t deadline = rclock::SteadyNowNs();
    loop.StartCounters(deadline);
    for (size_t i = 0; i < ticks; ++i) {
        deadline += tickNs;
        const int64_t start = rclock::SteadyNowNs();
        loop.Tick(start);
        inTick.push_back(rclock::SteadyNowNs() - start);
        rclock::SleepUntilNs(deadline);
        lateness.push_back(rclock::SteadyNowNs() - deadline);
    }
    stop = true;
    gui.join();

    std::printf("frames: %zu, ticks: %zu over %d s\n", frameNs.size(), ticks, seconds);
    if (!windowNs.empty()) {
        const Percentiles window = Summarise(windowNs);
        const Percentiles frame = Summarise(frameNs);
        std::printf("main window (us):                 p50 %.1f  p99 %.1f  max %.1f\n", window.p50, window.p99,
                    window.max);
        std::printf("frame build (us):                 p50 %.1f  p99 %.1f  max %.1f\n", frame.p50, frame.p99,
                    frame.max);
    }
    const Percentiles tick = Summarise(inTick);
    std::printf("time in tick (us):                p50 %.1f  p99 %.1f  max %.1f\n", tick.p50, tick.p99, tick.max);
    const Percentiles late = Summarise(lateness);
    std::printf("tick lateness (us):               p50 %.1f  p99 %.1f  max %.1f\n", late.p50, late.p99, late.max);
    return 0;
}
