#pragma once
// Magnitudes no car produces. A sample beyond them is corrupt, not physics: the long-memory
// filters and learned references skip it instead of carrying it for seconds or minutes (a
// notch's history, a learned static load that would even be stored).
#include <cmath>

inline constexpr double kMaxPlausibleLoad = 200000.0;   // N, per tyre or axle
inline constexpr double kMaxPlausibleTorque = 10000.0;  // Nm at the steering shaft

inline bool PlausibleLoad(double n) { return std::isfinite(n) && n >= 0.0 && n <= kMaxPlausibleLoad; }
inline bool PlausibleTorque(double nm) { return std::isfinite(nm) && std::fabs(nm) <= kMaxPlausibleTorque; }
