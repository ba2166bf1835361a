#pragma once
// Front grip from the slope of lateral G over slip angle (and, optionally, of steering torque over
// steering angle). While the tyres grip, G rises with slip angle; as they saturate the slope
// flattens and turns negative, and a negative slope becomes a grip factor between 0.2 and 1.0.
// Both signals are differentiated with a Savitzky-Golay filter over a short history. Plain state
// and an update step: the front grip evaluation calls UpdateSlope once per call at speed.
#include "settings/Settings.h"

struct VehicleTelemetry;

class SlopeDetector {
public:
    static constexpr int kRingSize = 41;

    // Feeds one sample and returns the smoothed grip factor, 0.2..1.0. Without a telemetry record
    // the torque slope is not computed.
    double UpdateSlope(const FfbSettings& s, double lateralG, double slipAngle, double dt,
                       const VehicleTelemetry* record);
    // Weight 0..1 of a slope estimate taken while the slip angle changes at `dAlphaDt`.
    double SlopeConfidence(const FfbSettings& s, double dAlphaDt) const;
    // First-derivative Savitzky-Golay filter (local quadratic fit) over the last `window` samples
    // of a ring of kRingSize, evaluated at the window's centre (so it lags the newest sample by
    // window/2), per second. 0 until `window` samples are stored.
    static double SavitzkyGolayDerivative(const double* ring, int sampleCount, int window, double dt, int writeIndex);
    // The vehicle-change reset: empty rings, no slope, full grip. Other state carries over.
    void Reset();
    // The panel's reset: an empty history and full grip, so the detector starts afresh when it
    // is switched on. The rings' contents are overwritten before they are read again.
    void RestartHistory() {
        m_writeIndex = 0;
        m_sampleCount = 0;
        m_smoothedGripFactor = 1.0;
    }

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

private:
    // The sample, slew-limited and smoothed, into the rings.
    void FeedRings(const FfbSettings& s, double lateralG, double slipAngle, double dt, const VehicleTelemetry* record);
    // The G slope while the slip angle moves; held, then fading, while it does not.
    void UpdateGSlope(const FfbSettings& s, double dt);
    // The torque slope while the steering moves; fading while it does not.
    void UpdateTorqueSlope(const FfbSettings& s, double dt);
};
