// Placeholder bodies (branch `engine`): channels pass through unchanged; filled by branch `filters`.
#include "ffb/SignalFilters.h"

#include "ffb/EffectContext.h"
#include "game/SharedMemoryLayout.h"

double SignalFilters::Extrapolate(ChannelExtrapolator&, double value, double, bool) { return value; }

double SignalFilters::PredictShaftTorque(double value, double, bool) { return value; }

void SignalFilters::UpsampleChannels(VehicleTelemetry&, double, bool) {}

double SignalFilters::FilterBaseTorque(const FfbSettings&, double torque, const VehicleTelemetry&,
                                       const EffectContext&) {
    m_shaftSmoothing = torque;
    return torque;
}

void SignalFilters::DesignNotch(Biquad&, double, double, double) {}

double SignalFilters::StepBiquad(Biquad&, double x) { return x; }

void SignalFilters::ResetUpsampling() {
    m_channels = {};
    m_shaftPredictor = {};
    m_velocityPrimed = false;
}
