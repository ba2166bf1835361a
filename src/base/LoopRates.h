#pragma once
// The force loop's measured rates, Hz: the loop writes them on every tick, the window and the
// engine's snapshot read them. Relaxed atomics: each value stands alone, nobody waits.
#include <atomic>

struct LiveLoopRates {
    std::atomic<double> loop_hz{0.0};
    std::atomic<double> physics_hz{0.0};
    std::atomic<double> telemetry_hz{0.0};
    std::atomic<double> hardware_hz{0.0};
    std::atomic<double> shaft_torque_hz{0.0};
    std::atomic<double> game_torque_hz{0.0};

    static double Read(const std::atomic<double>& v) { return v.load(std::memory_order_relaxed); }
    static void Write(std::atomic<double>& v, double hz) { v.store(hz, std::memory_order_relaxed); }
};
