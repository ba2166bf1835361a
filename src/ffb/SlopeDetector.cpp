// Placeholder bodies (branch `engine`): full grip; filled by branch `effects`.
#include "ffb/SlopeDetector.h"

double SlopeDetector::UpdateSlope(const FfbSettings&, double, double, double, const VehicleTelemetry*) {
    return m_smoothedGripFactor;
}

double SlopeDetector::SlopeConfidence(const FfbSettings&, double) const { return 1.0; }

double SlopeDetector::SavitzkyGolayDerivative(const double*, int, int, double, int) { return 0.0; }

void SlopeDetector::Reset() {
    m_writeIndex = 0;
    m_sampleCount = 0;
    m_slopeCurrent = 0.0;
    m_smoothedGripFactor = 1.0;
}
