#pragma once
// The rates below which the program calls a channel too slow: the force loop's log warning and the
// graphs window's banner judge by the same limits. A rate of 1 Hz or less is a channel standing
// still, not a slow one.

// The torque channel's expected rate: the game's own FFB output arrives at the physics rate, the
// steering-shaft torque with the 100 Hz telemetry.
inline double TorqueRateTarget(bool gameTorque) { return gameTorque ? 400.0 : 100.0; }

struct LowRates {
    bool loop = false;
    bool physics = false;
    bool telemetry = false;
    bool torque = false;
    bool Any() const { return loop || physics || telemetry || torque; }
};

inline LowRates FindLowRates(double loop, double physics, double telemetry, double torque, double torqueTarget) {
    const auto low = [](double rate, double limit) { return rate > 1.0 && rate < limit; };
    LowRates r;
    r.loop = low(loop, 950.0);
    r.physics = low(physics, 380.0);
    r.telemetry = low(telemetry, 90.0);
    r.torque = low(torque, 0.9 * torqueTarget);
    return r;
}
