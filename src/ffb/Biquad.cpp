#include "ffb/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double Biquad::Process(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    if (!std::isfinite(y)) {
        ClearHistory();
        return std::isfinite(x) ? x : 0.0;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void Biquad::ClearHistory() { x1 = x2 = y1 = y2 = 0.0; }

void DesignNotch(Biquad& bq, double f, double fs, double q) {
    // A sample rate or Q that is not positive would give a singular design; keep the old one.
    if (!(fs > 0.0) || !(q > 0.0) || !std::isfinite(fs) || !std::isfinite(q) || !std::isfinite(f)) return;
    f = std::max(std::min(f, 0.49 * fs), 1.0);
    const double w = 2.0 * std::numbers::pi * f / fs;
    const double alpha = std::sin(w) / (2.0 * q);
    const double norm = 1.0 / (1.0 + alpha);
    bq.b0 = norm;
    bq.b2 = norm;
    bq.b1 = -2.0 * std::cos(w) * norm;
    bq.a1 = bq.b1;
    bq.a2 = (1.0 - alpha) * norm;
}
