#pragma once
// What the force computation hands the effect modules besides the settings, its telemetry copy and
// the EffectContext: per-wheel values derived by the grip and load estimation, the previous call's
// wheel values, the per-vehicle references and this call's rear-axle grip. The engine-facing
// operations of the modules gather them; the update steps and their tests take them as given.
// Wheels are indexed FL, FR, RL, RR, like the game's mWheel array.
#include <array>

struct EffectInputs {
    std::array<double, 4> slip_ratio{};         // SlipRatio of each wheel
    std::array<double, 4> approx_front_load{};  // suspension-based load, front-axle constants
    std::array<double, 4> approx_rear_load{};   // suspension-based load, rear-axle constants

    // The previous call's values (seeded when FFB becomes allowed).
    std::array<double, 4> prev_vertical_deflection{};
    std::array<double, 4> prev_wheel_rotation{};
    std::array<double, 4> prev_brake_pressure{};
    std::array<double, 2> prev_front_susp_force{};
    double vertical_accel = 0.0;  // derived mLocalAcceleration y
    double prev_vertical_accel = 0.0;

    // Per-vehicle references.
    double front_static_load = 0.0;  // learned, N
    double rear_static_load = 0.0;   // learned, N
    double susp_force_ratio = 0.55;  // class constant of the suspension-based load
    // The vertical tyre deflection channel has not been found missing for this car.
    bool vertical_deflection_reported = true;

    // The rear axle's grip evaluation of this call.
    double rear_grip = 1.0;
    double rear_slip_angle = 0.0;  // smoothed, rad
    bool rear_grip_fallback = false;

    // Lock-to-lock steering range, rad, with the REST and 540-degree fallbacks applied.
    double steering_range_rad = 9.4247;
};

// The per-wheel values cost a little each; a module asks only for those it reads.
enum EffectInputNeeds : unsigned {
    kNeedSlipRatios = 1u,
    kNeedApproxLoads = 2u,
};
