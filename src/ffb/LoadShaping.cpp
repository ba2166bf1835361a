/*
 * Pure functions that turn raw vehicle signals into scaling factors; any smoothing over time is
 * left to the caller.
 */
#include "ffb/LoadShaping.h"

#include <algorithm>
#include <cmath>

#include "ffb/Gravity.h"
#include "ffb/LoadTransferShape.h"

double CompressedLoadRatio(double frontLoad, double staticFront) {
    double x = staticFront > 1.0 ? frontLoad / staticFront : 1.0;
    x = std::max(x, 0.0);
    if (x > 1.75) {
        // Both branches give 1.5625 at a ratio of 1.75, with slope 0.25, so the curve joins
        // smoothly; a ratio of 2.5 becomes 1.75.
        x = (x - 1.5) * 0.25 + 1.5;
    } else if (x > 1.25) {
        x = x - (x - 1.25) * (x - 1.25) * 0.75;
    }
    return x;
}

double SpeedGate(double speed, double lower, double upper) {
    if (std::fabs(upper - lower) < 0.0001) return speed < lower ? 0.0 : 1.0;
    const double t = std::clamp((speed - lower) / (upper - lower), 0.0, 1.0);
    return (3.0 - 2.0 * t) * t * t;
}

double UndersteerGripFactor(double frontGrip, double gamma, double understeer) {
    const double g = std::clamp(1.0 - frontGrip, 0.0, 1.0);
    return std::max(1.0 - std::pow(g, gamma) * understeer, 0.0);
}

double LongitudinalLoadTarget(double smoothedLongAccel, double effect, int transform) {
    if (!(effect > 0.0)) return 1.0;
    double a = std::clamp(smoothedLongAccel / kGravity, -5.0, 5.0);
    // The curves work on -1..1, hence the division by 5 and back: 1 g with transform 1 gives 1.48.
    if (transform != 0) a = 5.0 * ShapeLoadTransfer(transform, a / 5.0);
    return std::clamp(1.0 + effect * a, 0.0, 10.0);
}
