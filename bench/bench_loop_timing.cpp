// Runs the real force loop's tick for a while against an absolute 1 ms deadline and prints the
// loop, physics and hardware rates and the tick lateness percentiles. It drives the virtual wheel
// and reads the game when one (or rimtor-sim) is running; without a game the force stays at zero,
// so the wheel gets no writes and the hardware rate stays at 0. It also splits the thread's CPU
// time into the ticks' own work (wake to sleep) and what the 1 kHz sleep and wake-up cost besides.
//   bench_loop_timing [seconds]   (default 10)
// RIMTOR_BENCH_GAME_SUFFIX reads a rimtor-sim started with that --name-suffix; RIMTOR_BENCH_LOG_DIR
// arms the telemetry log into that folder, so the ticks that start and stop a log are measured.
#include "../tests/support/PlatformParts.h"
#include "ThreadCpuTime.h"
#include "base/Clock.h"
#include "base/Globals.h"
#include "base/LoopRates.h"
#include "config/Config.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "core/MemoryLock.h"
#include "core/RealtimePriority.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "io/DirectInputFFB.h"
#include "io/Guid.h"
#include "io/VirtualWheel.h"
#include "logging/LogDrainThread.h"
#include "logging/LogSink.h"
#include "logging/Logger.h"
#include "logging/TelemetryLogger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    const int64_t tickNs = 1000000;
    const size_t ticks = static_cast<size_t>(seconds) * 1000;
    std::vector<int64_t> lateness;
    lateness.reserve(ticks);
    std::vector<int64_t> work;
    work.reserve(ticks);

    rclock::RaiseTimerResolution();
    const char* suffix = std::getenv("RIMTOR_BENCH_GAME_SUFFIX");
    PlatformParts platform_parts;
    GameConnector ownGame(GameObjectNames::WithSuffix(suffix ? suffix : ""));
    GameConnector& gameSource = suffix ? ownGame : platform_parts.game;
    const bool game = gameSource.Connect();
    const char* logDir = std::getenv("RIMTOR_BENCH_LOG_DIR");
    DirectInputFFB& wheel = *platform_parts.wheels;
    const bool wheelUp = wheel.Init(nullptr) && wheel.SelectDeviceByGuidString(GuidToString(kVirtualWheelGuid));
    // The program's own parts, as its start-up wires them.
    const Config config;  // its defaults: the log folder, logging off
    const EngineSettings settings;
    LiveLoopRates rates;
    TelemetryLogger telemetry;
    EngineServices services;
    services.telemetry_log = &telemetry;
    services.loop_rates = &rates;
    const auto engine = std::make_unique<FFBEngine>(services);
    SettingsChannel settingsChannel;
    settingsChannel.Publish(PublishedSettings::From(settings, logDir ? logDir : config.log_path));
    LogRequestChannel logRequests;
    logRequests.Publish(LogRequest{logDir != nullptr || config.auto_start_logging});
    SystemLoopClock loopClock;
    LoggerSink loopLog;
    ForceLoop loop({gameSource, wheel, loopClock, *engine, loopLog, telemetry, settingsChannel, logRequests, nullptr,
                    nullptr, &rates});
    // The priority the program's loop thread asks for (RIMTOR_NO_REALTIME=1 measures without).
    // As the program's loop thread: its lines queued for the log drain.
    LogDrainThread logDrain;
    Logger::DeferThisThread();
    const rtprio::Outcome priority = rtprio::TryLoopThreadRealtime(false);
    std::printf("%s\n", rtprio::LoopThreadLine(priority).c_str());
    std::printf("%s\n", memlock::LoopMemoryLine(memlock::LockCallingThreadMemory()).c_str());
    int64_t deadline = rclock::SteadyNowNs();
    loop.StartCounters(deadline);
    const int64_t cpuStart = ThreadCpuNs();
    const int64_t wallStart = deadline;
    for (size_t i = 0; i < ticks; ++i) {
        deadline += tickNs;
        const int64_t start = rclock::SteadyNowNs();
        loop.Tick(start);
        work.push_back(rclock::SteadyNowNs() - start);
        rclock::SleepUntilNs(deadline);
        lateness.push_back(rclock::SteadyNowNs() - deadline);
    }
    const double cpuShare = double(ThreadCpuNs() - cpuStart) / double(rclock::SteadyNowNs() - wallStart);
    int64_t workSum = 0;
    for (int64_t w : work) workSum += w;
    const double workShare = double(workSum) / double(rclock::SteadyNowNs() - wallStart);
    std::sort(work.begin(), work.end());

    std::sort(lateness.begin(), lateness.end());
    auto pct = [&](double p) {
        size_t idx = std::min(lateness.size() - 1, static_cast<size_t>(p * lateness.size()));
        return lateness[idx] / 1000.0;
    };
    const double loopHz = LiveLoopRates::Read(rates.loop_hz);
    const double physicsHz = LiveLoopRates::Read(rates.physics_hz);
    const double hardwareHz = LiveLoopRates::Read(rates.hardware_hz);
    wheel.Shutdown();
    std::printf("ticks: %zu over %d s (game %s, virtual wheel %s)\n", ticks, seconds,
                game ? "connected" : "not running", wheelUp ? "selected" : "not available");
    std::printf("loop rate: %.2f Hz  physics rate: %.2f Hz  hardware rate: %.2f Hz\n", loopHz, physicsHz, hardwareHz);
    std::printf("tick lateness (us): p50 %.1f  p99 %.1f  p99.9 %.1f  max %.1f\n", pct(0.50), pct(0.99), pct(0.999),
                lateness.back() / 1000.0);
    auto workPct = [&](double p) {
        return work[std::min(work.size() - 1, static_cast<size_t>(p * work.size()))] / 1000.0;
    };
    std::printf("work per tick (us): mean %.2f  p50 %.2f  p99 %.2f  max %.2f\n",
                double(workSum) / 1000.0 / double(work.size()), workPct(0.50), workPct(0.99), work.back() / 1000.0);
    std::printf("thread CPU: %.2f %% of one core; the ticks' work %.2f %%, the 1 kHz sleep and wake-up %.2f %%\n",
                100.0 * cpuShare, 100.0 * workShare, 100.0 * (cpuShare - workShare));
    return 0;
}
