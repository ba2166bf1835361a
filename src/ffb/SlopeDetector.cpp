/*
 * Turns lateral G and slip angle samples, and optionally torque and steering, into a smoothed grip
 * factor. Each update slew-limits and smooths the inputs into ring buffers, differentiates the
 * rings over one common window, and divides the two rates to get a slope. The slopes become a grip
 * loss, weighted by how fast the slip angle moves, and a last low-pass gives the output. The rings
 * share one write index and sample count, so both must advance together and only after the slots
 * are written.
 */
#include "ffb/SlopeDetector.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "game/SharedMemoryLayout.h"

namespace {

constexpr double kHoldTime = 0.25;  // s a slope is held after the slip angle stops moving
constexpr double kInputTau = 0.01;  // s, smoothing of the ring inputs
constexpr double kMaxGSlope = 20.0;
constexpr double kMaxTorqueSlope = 50.0;
constexpr double kDefaultTorqueSlope = 20.0;  // "clearly gripping" when the torque path is off

constexpr int kRing = SlopeDetector::kRingSize;

// The remainder of a negative number is negative in C++, hence the second step: -3 becomes -3 + 41
// = 38.
int Wrap(int i) { return ((i % kRing) + kRing) % kRing; }

double Towards(double state, double target, double k) { return state + k * (target - state); }

// 0..1 of the grip lost at G slope `slope` between the thresholds `mn` (none) and `mx` (all); with
// the two (nearly) equal, a step at `mn`.
double GripLossFromSlope(double slope, double mn, double mx) {
    // The thresholds may run downwards, because both differences then change sign: with mn -0.3
    // and mx -2.0, a slope of -1.15 gives -0.85 / -1.7 = 0.5.
    if (std::fabs(mx - mn) >= 0.0001) return std::clamp((slope - mn) / (mx - mn), 0.0, 1.0);
    const bool reached = (mx >= mn) ? (slope >= mn) : (slope <= mn);
    return reached ? 1.0 : 0.0;
}

}  // namespace

double SlopeDetector::SavitzkyGolayDerivative(const double* ring, int sampleCount, int window, double dt,
                                              int writeIndex) {
    // The sample count stops at the ring size, so a larger window would never fill and the
    // derivative would stay 0.
    window = std::min(window, kRing);
    const int m = window / 2;
    if (sampleCount < window || m < 1 || !(dt > 0.0)) return 0.0;
    // The write index is the next free slot, so the newest sample lies one before it and the
    // centre m further back. With index 0 and m 2 the centre is slot 38 and slots 36 to 40 are
    // used.
    const int centre = Wrap(writeIndex - 1 - m);
    double sum = 0.0;
    for (int i = 1; i <= m; ++i) sum += i * (ring[Wrap(centre + i)] - ring[Wrap(centre - i)]);
    // Normalises the weighted differences to a rate. For window 5, m is 2 and the divisor 10 * dt;
    // a ramp of 1 per sample sums to 1 * 2 + 2 * 4 = 10, which gives 1 / dt.
    return sum / (dt * m * (m + 1) * (2 * m + 1) / 3.0);
}

double SlopeDetector::UpdateSlope(const FfbSettings& s, double lateralG, double slipAngle, double dt,
                                  const VehicleTelemetry* record) {
    // The sample has to be stored first, since the derivatives below read the rings through the
    // advanced write index.
    FeedRings(s, lateralG, slipAngle, dt, record);

    const int window = s.slope_sg_window;
    m_dGdt = SavitzkyGolayDerivative(m_gRing, m_sampleCount, window, dt, m_writeIndex);
    m_dAlphaDt = SavitzkyGolayDerivative(m_slipRing, m_sampleCount, window, dt, m_writeIndex);
    UpdateGSlope(s, dt);

    const bool torqueInUse = s.slope_use_torque && record != nullptr;
    if (torqueInUse) {
        UpdateTorqueSlope(s, dt);
    } else {
        m_torqueSlope = kDefaultTorqueSlope;
    }

    const double confidence = SlopeConfidence(s, m_dAlphaDt);
    const double gLoss = GripLossFromSlope(m_slopeCurrent, s.slope_min_threshold, s.slope_max_threshold);

    double torqueLoss = 0.0;
    if (torqueInUse && m_torqueSlope < 0.0)
        torqueLoss = std::clamp(std::fabs(m_torqueSlope) * s.slope_torque_sensitivity, 0.0, 1.0);

    // The stronger of the two losses counts, not their sum. A loss of 0.5 at full confidence gives
    // 1 - 0.5 * 0.8 = 0.6, and a full loss ends at 0.2.
    const double target = std::clamp(1.0 - std::max(torqueLoss, gLoss) * 0.8 * confidence, 0.2, 1.0);
    const double a = std::clamp(dt / (s.slope_smoothing_tau + dt), 0.001, 1.0);
    m_smoothedGripFactor += a * (target - m_smoothedGripFactor);
    return m_smoothedGripFactor;
}

void SlopeDetector::FeedRings(const FfbSettings& s, double lateralG, double slipAngle, double dt,
                              const VehicleTelemetry* record) {
    // Magnitudes make left and right turns look alike, so a slope keeps its meaning in either
    // direction.
    const double g = std::fabs(lateralG);
    const double alpha = std::fabs(slipAngle);
    const double torque = record ? std::fabs(record->mSteeringShaftTorque) : 0.0;
    const double steering = record ? std::fabs(record->mSteeringRaw) : 0.0;

    // The first sample after a reset seeds the filters. Starting from old or zero values would put
    // a ramp into the rings that reads as a slope.
    if (m_sampleCount == 0) {
        m_slewLimitedG = g;
        m_smoothedG = g;
        m_smoothedSlip = alpha;
        if (record) {
            m_smoothedTorque = torque;
            m_smoothedSteering = steering;
        }
    }

    // A single wild G sample must not look like a steep slope.
    const double maxStep = s.slope_g_slew_limit * dt;
    m_slewLimitedG += std::clamp(g - m_slewLimitedG, -maxStep, maxStep);

    if (m_sampleCount > 0) {
        const double k = dt / (dt + kInputTau);
        m_smoothedG = Towards(m_smoothedG, m_slewLimitedG, k);
        m_smoothedSlip = Towards(m_smoothedSlip, alpha, k);
        if (record) {
            m_smoothedTorque = Towards(m_smoothedTorque, torque, k);
            m_smoothedSteering = Towards(m_smoothedSteering, steering, k);
        }
    }

    m_gRing[m_writeIndex] = m_smoothedG;
    m_slipRing[m_writeIndex] = m_smoothedSlip;
    if (record) {
        m_torqueRing[m_writeIndex] = m_smoothedTorque;
        m_steeringRing[m_writeIndex] = m_smoothedSteering;
    }
    m_writeIndex = (m_writeIndex + 1) % kRing;
    if (m_sampleCount < kRing) ++m_sampleCount;
}

void SlopeDetector::UpdateGSlope(const FfbSettings& s, double dt) {
    // Only a moving slip angle says anything about the slope; otherwise hold, then let it fade.
    if (std::fabs(m_dAlphaDt) > s.slope_alpha_threshold) {
        m_slopeNum = m_dAlphaDt * m_dGdt;
        // Multiplying both parts by the slip rate keeps the sign of the ratio, and the small
        // constant keeps the divisor above zero. Rates of 0.5 for G and 0.1 for slip give 0.05 /
        // 0.010001, about 5.
        m_slopeDenom = m_dAlphaDt * m_dAlphaDt + 1e-6;
        m_slopeRaw = m_slopeNum / m_slopeDenom;
        m_slopeCurrent = std::clamp(m_slopeRaw, -kMaxGSlope, kMaxGSlope);
        m_holdTimer = kHoldTime;
    } else {
        m_holdTimer -= dt;
        if (m_holdTimer <= 0.0) {
            m_holdTimer = 0.0;
            // Removes a share of what is left per step, so the slope fades towards zero from
            // either side.
            m_slopeCurrent -= s.slope_decay_rate * dt * m_slopeCurrent;
        }
    }
}

void SlopeDetector::UpdateTorqueSlope(const FfbSettings& s, double dt) {
    const int window = s.slope_sg_window;
    const double dS = SavitzkyGolayDerivative(m_steeringRing, m_sampleCount, window, dt, m_writeIndex);
    if (std::fabs(dS) > s.slope_alpha_threshold) {
        const double dT = SavitzkyGolayDerivative(m_torqueRing, m_sampleCount, window, dt, m_writeIndex);
        m_torqueSlopeNum = dT * dS;
        m_torqueSlopeDenom = dS * dS + 1e-6;
        m_torqueSlope = std::clamp(m_torqueSlopeNum / m_torqueSlopeDenom, -kMaxTorqueSlope, kMaxTorqueSlope);
    } else {
        // Unlike the G slope there is no hold time: fading starts with the first call in which the
        // steering is too slow.
        m_torqueSlope -= s.slope_decay_rate * dt * m_torqueSlope;
    }
}

double SlopeDetector::SlopeConfidence(const FfbSettings& s, double dAlphaDt) const {
    if (!s.slope_confidence_enabled) return 1.0;
    const double t0 = s.slope_alpha_threshold;
    const double t1 = s.slope_confidence_max_rate;
    const double x = std::fabs(dAlphaDt);
    if (std::fabs(t1 - t0) >= 0.0001) {
        const double u = std::clamp((x - t0) / (t1 - t0), 0.0, 1.0);
        // A smooth step with flat ends, so confidence has no kink at either rate: a quarter of the
        // way gives 2.5 * 0.0625 = 0.16.
        return (3.0 - 2.0 * u) * u * u;
    }
    return x < t0 ? 0.0 : 1.0;
}

void SlopeDetector::Reset() {
    // The zero sample count also makes the next FeedRings call seed the G and slip filters anew,
    // so they need no clearing here.
    m_writeIndex = 0;
    m_sampleCount = 0;
    std::fill(std::begin(m_gRing), std::end(m_gRing), 0.0);
    std::fill(std::begin(m_slipRing), std::end(m_slipRing), 0.0);
    std::fill(std::begin(m_torqueRing), std::end(m_torqueRing), 0.0);
    std::fill(std::begin(m_steeringRing), std::end(m_steeringRing), 0.0);
    m_slopeCurrent = 0.0;
    m_smoothedGripFactor = 1.0;
}
