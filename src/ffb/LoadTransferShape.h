#pragma once
// The shaping curves a load-transfer signal in -1..1 can be given (the longitudinal and the lateral
// load share them): 0 linear, 1 cubic, 2 quadratic, 3 Hermite. Each keeps 0 at 0 and 1 at 1.
#include <cmath>

inline double ShapeLoadTransfer(int transform, double t) {
    switch (transform) {
        case 1: return 1.5 * t - 0.5 * t * t * t;
        case 2: return 2.0 * t - std::fabs(t) * t;
        case 3: return (std::fabs(t) + 1.0 - t * t) * t;
        default: return t;
    }
}
