#pragma once
// The game reports accelerations in m/s^2; the effects think in G.
inline constexpr double kGravity = 9.81;  // m/s^2 per G
