#pragma once
// Slope detection: estimates front grip without the game's grip channel from the slope of
// lateral G over front slip angle (and optionally steering torque over steering angle), each
// differentiated with a Savitzky-Golay filter over a short history.
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `effects`.
#include "ffb/Settings.h"

struct VehicleTelemetry;

class SlopeDetector {
public:
    static constexpr int kRingSize = 41;

    // Smoothed grip factor 0.2..1. With no record the torque slope is not computed.
    double UpdateSlope(const FfbSettings& s, double lateralG, double slipAngle, double dt,
                       const VehicleTelemetry* record);
    // Confidence weight 0..1 of a slip-angle rate.
    double SlopeConfidence(const FfbSettings& s, double dAlphaDt) const;
    // First derivative per second at the window's centre (lags the newest sample by window/2).
    static double SavitzkyGolayDerivative(const double* ring, int sampleCount, int window, double dt,
                                          int writeIndex);
    // On a vehicle change: empty rings, no slope, full grip. The other state carries over.
    void Reset();

    int m_writeIndex = 0;   // next slot, 0..40
    int m_sampleCount = 0;  // slots filled, 0..41
    double m_gRing[kRingSize] = {};
    double m_slipRing[kRingSize] = {};
    double m_torqueRing[kRingSize] = {};
    double m_steeringRing[kRingSize] = {};
    double m_slewLimitedG = 0.0;
    double m_smoothedG = 0.0;
    double m_smoothedSlip = 0.0;
    double m_smoothedTorque = 0.0;
    double m_smoothedSteering = 0.0;
    double m_dGdt = 0.0;      // logged as dG_dt
    double m_dAlphaDt = 0.0;  // logged as dAlpha_dt
    double m_slopeNum = 0.0;
    double m_slopeDenom = 0.0;
    double m_slopeRaw = 0.0;
    double m_slopeCurrent = 0.0;  // held and decaying G slope
    double m_holdTimer = 0.0;     // s
    double m_torqueSlope = 0.0;
    double m_torqueSlopeNum = 0.0;
    double m_torqueSlopeDenom = 0.0;
    double m_smoothedGripFactor = 1.0;  // the detector's output
};
