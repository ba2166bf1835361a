// Telemetry log throughput: frames compressed and written per second, compression ratio on
// lap-like frames, and the producer's cost of PushFrame.
#include "logging/TelemetryBlock.h"
#include "logging/TelemetryLogger.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Deterministic noise in -1..1 for a channel, held for one 100 Hz step.
float HeldNoise(uint32_t channel, double t) {
    uint64_t x = uint64_t(std::floor(t * 100.0)) * 0x9E3779B97F4A7C15ULL ^ (uint64_t(channel) << 40);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    return float(double(x >> 11) / double(1ULL << 53) * 2.0 - 1.0);
}

// Frames shaped like a lap at 400 Hz. The game's record changes at about 100 Hz, so the raw
// columns (and the noise in them) hold for four frames, while the engine's working copy and its
// own quantities move every frame; vibration components come and go, and many columns stay
// constant over a lap (surface, radius, range, rates, unused detectors).
std::vector<TelemetryFrame> LapFrames(size_t n) {
    std::vector<TelemetryFrame> out(n);
    uint32_t ch = 0;
    for (size_t i = 0; i < n; ++i) {
        TelemetryFrame& f = out[i];
        const double t = 300.0 + double(i) * 0.0025;
        const double tRaw = std::floor(t * 100.0) / 100.0;  // the game's last update
        auto noise = [&](float scale) { return scale * HeldNoise(ch++, t); };
        ch = 0;
        const float corner = float(std::sin(t * 0.35));
        const float cornerRaw = float(std::sin(tRaw * 0.35));
        const float speed = 55.0f + 20.0f * float(std::cos(t * 0.35));
        const float speedRaw = 55.0f + 20.0f * float(std::cos(tRaw * 0.35));
        f.Time = t;
        f.DeltaTime = 0.0025;
        f.Speed = speed;
        f.RawLatAccel = 14.0f * cornerRaw + noise(0.4f);
        f.RawLongAccel = -6.0f * float(std::cos(tRaw * 0.7)) + noise(0.3f);
        f.LatAccel = 14.0f * corner;
        f.LongAccel = -6.0f * float(std::cos(t * 0.7));
        f.YawRate = 0.5f * corner;
        f.RawSteering = 0.3f * cornerRaw;
        f.Steering = 0.3f * corner;
        f.Throttle = f.RawThrottle = corner > 0.2f ? 1.0f : 0.4f;
        f.Brake = f.RawBrake = corner < -0.6f ? 0.8f : 0.0f;
        f.RawGameYawAccel = noise(2.0f);
        f.RawGameShaftTorque = 12.0f * cornerRaw + noise(0.5f);
        f.FFBShaftTorque = 12.0f * corner;
        for (int w = 0; w < 4; ++w) {
            const float side = (w % 2 ? -1.0f : 1.0f);
            f.RawLoad[w] = 4500.0f + 1500.0f * side * cornerRaw + noise(60.0f);
            f.Load[w] = 4500.0f + 1500.0f * side * corner;
            f.RawSlipVelLat[w] = 0.8f * cornerRaw + noise(0.05f);
            f.RawSlipVelLong[w] = noise(0.2f);
            f.RawRideHeight[w] = 0.05f + 0.01f * side * cornerRaw;
            f.RideHeight[w] = 0.05f + 0.01f * side * corner;
            f.RawSuspDeflection[w] = 0.02f * side * cornerRaw + noise(0.001f);
            f.SuspDeflection[w] = 0.02f * side * corner;
            f.RawSuspForce[w] = 3800.0f + 1200.0f * side * cornerRaw + noise(40.0f);
            f.RawBrakePressure[w] = f.RawBrake * 0.9f;
            f.RawRotation[w] = speedRaw / 0.33f + noise(0.5f);
            f.SlipAngle[w] = 0.8f * corner / speed;
            f.SlipRatio[w] = f.RawSlipVelLong[w] / speed;
            f.Grip[w] = 1.0f;
            f.ApproxLoad[w] = f.Load[w];
        }
        f.CalcSlipAngleFront = f.SlipAngle[0];
        f.CalcSlipAngleRear = f.SlipAngle[2];
        f.CalcGripFront = 1.0f - 0.1f * std::fabs(corner);
        f.CalcGripRear = 1.0f;
        f.GripDelta = f.CalcGripFront - f.CalcGripRear;
        f.CalcRearLatForce = 5000.0f * corner;
        f.SmoothedYawAccel = 0.3f * corner;
        f.LatLoadNorm = 0.4f * corner;
        f.SessionPeakTorque = 22.0f;
        f.LongitudinalLoadFactor = 1.0f + 0.1f * float(std::cos(t * 0.7));
        f.StructuralMult = 1.0f / 22.0f;
        f.VibrationMult = 1.0f;
        f.SteeringRangeDeg = 540.0f;
        f.SteeringAngleDeg = f.RawSteering * 270.0f;
        f.DebugFreq = 8.0f;
        f.TireRadius = 0.33f;
        f.FFBBase = f.FFBShaftTorque;
        f.FFBUndersteerDrop = -f.FFBBase * (1.0f - f.CalcGripFront);
        f.FFBSoP = 3.0f * corner;
        f.FFBRearTorque = 1.0f * corner;
        f.FFBRoadTexture = 0.3f * float(std::sin(t * 2.0 * M_PI * 25.0)) * std::fabs(noise(1.0f));
        f.FFBTotal = (f.FFBBase + f.FFBSoP + f.FFBRearTorque + f.FFBRoadTexture) / 22.0f;
        f.ExtrapolatedYawAccel = f.RawGameYawAccel;
        f.GripFactor = f.CalcGripFront;
        f.SpeedGate = 1.0f;
        f.FrontLoadPeakRef = 6000.0f;
        f.PhysicsRate = 400.0f;
        f.Clipping = std::fabs(f.FFBTotal) > 0.99f;
    }
    return out;
}

fs::path BenchDir() { return fs::temp_directory_path() / ("rimtor_bench_tlog_" + std::to_string(getpid())); }

// The writer's work per block: compress 200 frames and append them to a file.
void BM_EncodeAndWriteBlocks(benchmark::State& state) {
    const size_t perBlock = 200;
    const std::vector<TelemetryFrame> lap = LapFrames(400 * 60);  // one minute of driving
    fs::create_directories(BenchDir());
    const fs::path file = BenchDir() / "blocks.bin";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::vector<char> block;
    size_t pos = 0, frames = 0, raw = 0, written = 0;
    for (auto _ : state) {
        if (pos + perBlock > lap.size()) pos = 0;
        if (EncodeTelemetryBlock(lap.data() + pos, perBlock, block)) {
            out.write(block.data(), std::streamsize(block.size()));
            written += block.size();
        }
        pos += perBlock;
        frames += perBlock;
        raw += perBlock * sizeof(TelemetryFrame);
    }
    out.flush();
    state.SetItemsProcessed(int64_t(frames));
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["ratio"] = double(raw) / double(written);
    out.close();
    fs::remove_all(BenchDir());
}
BENCHMARK(BM_EncodeAndWriteBlocks)->Unit(benchmark::kMicrosecond);

// For comparison only: the same blocks through LZ4's high-compression encoder, which writes the
// same raw block format (any LZ4 block decoder reads it).
void BM_EncodeBlocksHighCompression(benchmark::State& state) {
    const size_t perBlock = 200;
    const std::vector<TelemetryFrame> lap = LapFrames(400 * 60);
    const int n = int(perBlock * sizeof(TelemetryFrame));
    std::vector<char> out(size_t(LZ4_compressBound(n)));
    size_t pos = 0, frames = 0, written = 0;
    for (auto _ : state) {
        if (pos + perBlock > lap.size()) pos = 0;
        written += size_t(LZ4_compress_HC(reinterpret_cast<const char*>(lap.data() + pos), out.data(), n,
                                          int(out.size()), int(state.range(0)))) +
                   8;
        pos += perBlock;
        frames += perBlock;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["ratio"] = double(frames * sizeof(TelemetryFrame)) / double(written);
}
BENCHMARK(BM_EncodeBlocksHighCompression)->Arg(4)->Arg(9)->Unit(benchmark::kMicrosecond);

// The whole logger: Start, push a minute of frames as fast as possible, Stop (drains and closes).
void BM_LoggerEndToEnd(benchmark::State& state) {
    const std::vector<TelemetryFrame> lap = LapFrames(400 * 60);
    SessionInfo info;
    info.carBrand = "Bench";
    size_t frames = 0;
    double ratio = 0.0;
    for (auto _ : state) {
        TelemetryLogger logger;
        logger.Start(info, BenchDir().string());
        for (const TelemetryFrame& f : lap) logger.PushFrame(f);
        logger.Stop();
        frames += logger.FrameCount();
        ratio = double(logger.FrameCount() * sizeof(TelemetryFrame)) / double(logger.BytesWritten());
        fs::remove(logger.FileName());
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["ratio"] = ratio;
    fs::remove_all(BenchDir());
}
BENCHMARK(BM_LoggerEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The force loop's side: one PushFrame into the reserved queue while the writer runs. Timed per
// batch of 200 (one wake), then the writer is let to drain so the queue stays at its real size.
void BM_PushFrame(benchmark::State& state) {
    const std::vector<TelemetryFrame> lap = LapFrames(200);
    SessionInfo info;
    info.carBrand = "Bench";
    TelemetryLogger logger;
    logger.Start(info, BenchDir().string());
    double pushSeconds = 0.0;
    size_t pushes = 0;
    for (auto _ : state) {
        const size_t before = logger.BytesWritten();
        const auto t0 = std::chrono::steady_clock::now();
        for (const TelemetryFrame& f : lap) logger.PushFrame(f);
        const auto t1 = std::chrono::steady_clock::now();
        const double batch = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(batch);
        pushSeconds += batch;
        pushes += lap.size();
        while (logger.BytesWritten() == before) std::this_thread::yield();
    }
    logger.Stop();
    state.counters["ns_per_push"] = pushSeconds * 1e9 / double(pushes);
    fs::remove_all(BenchDir());
}
// Fixed batches: each one waits for the writer, so time-based iteration counts would run long.
BENCHMARK(BM_PushFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
