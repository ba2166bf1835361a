#pragma once
// The grip-and-load stage's plain formulas: how the front load, the speed, the front grip and the
// chassis' longitudinal acceleration turn into the factors the base torque and the textures are
// scaled by. No state: the engine keeps the smoothed factors.

// The front load over the learned static load, compressed above 1.25 (and more so above 1.75) so a
// heavy compression does not explode the textures. 1 while no static load is known (a stored 0
// from a damaged config.ini would divide by zero).
double CompressedLoadRatio(double frontLoad, double staticFront);

// 0..1 fade-in of the low-speed effects: a smoothstep from `lower` to `upper` m/s, a step at
// `lower` when the two are (almost) equal.
double SpeedGate(double speed, double lower, double upper);

// The understeer factor applied to the base torque: 1 at full front grip, falling with the lost
// grip raised to `gamma` and scaled by `understeer`; never below 0.
double UndersteerGripFactor(double frontGrip, double gamma, double understeer);

// Where the longitudinal load factor heads: heavier under braking, lighter under acceleration,
// from the smoothed longitudinal acceleration (m/s^2) with the shaping curve `transform`; 0..10.
double LongitudinalLoadTarget(double smoothedLongAccel, double effect, int transform);
