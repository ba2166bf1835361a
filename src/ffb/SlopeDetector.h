#pragma once
// Front grip from the slope of lateral G over slip angle (and, optionally, of steering torque over
// steering angle). While the tyres grip, G rises with slip angle; as they saturate the slope
// flattens and turns negative, and a negative slope becomes a grip factor between 0.2 and 1.0.
// Plain state and an update step: the engine calls UpdateSlope once per evaluation at speed.
#include <array>

#include "ffb/Settings.h"

struct VehicleTelemetry;

inline constexpr int kSlopeRingSize = 41;
using SlopeRing = std::array<double, kSlopeRingSize>;

// First-derivative Savitzky-Golay filter (local quadratic fit) over the last `window` samples of
// a ring, evaluated at the window's centre, per second. 0 until `window` samples are stored.
double SavitzkyGolayDerivative(const SlopeRing& ring, int sampleCount, int window, double dt,
                               int writeIndex);

class SlopeDetector {
public:
    // Feeds one sample and returns the smoothed grip factor, 0.2..1.0. Without a telemetry record
    // the torque slope is not computed.
    double UpdateSlope(const FfbSettings& s, double lateralG, double slipAngle, double dt,
                       const VehicleTelemetry* record);
    // Weight 0..1 of a slope estimate taken while the slip angle changes at `dAlphaDt`.
    double SlopeConfidence(const FfbSettings& s, double dAlphaDt) const;
    // The vehicle-change reset: empty rings, no slope, full grip. Other state carries over.
    void Reset();

    int m_writeIndex = 0;
    int m_sampleCount = 0;
    SlopeRing m_latGRing{};
    SlopeRing m_slipRing{};
    SlopeRing m_torqueRing{};
    SlopeRing m_steeringRing{};

    double m_slewLimitedG = 0.0;
    double m_smoothedG = 0.0;
    double m_smoothedSlip = 0.0;
    double m_smoothedTorque = 0.0;
    double m_smoothedSteering = 0.0;

    double m_dGdt = 0.0;
    double m_dAlphaDt = 0.0;
    double m_slopeNum = 0.0;
    double m_slopeDenom = 0.0;
    double m_slopeRaw = 0.0;
    double m_slopeCurrent = 0.0;
    double m_holdTimer = 0.0;
    double m_slopeTorque = 0.0;
    double m_torqueSlopeNum = 0.0;
    double m_torqueSlopeDenom = 0.0;
    double m_smoothedGrip = 1.0;
};
