// Placeholder bodies (branch `engine`): no components; filled by branch `effects`.
#include "ffb/RearAxleEffects.h"

#include "ffb/EffectContext.h"

void RearAxleEffects::ApplyRearAxleEffects(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}

void RearAxleEffects::ApplyGyroDamping(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}

void RearAxleEffects::ResetYawState() {
    m_kerbTimer = 0.0;
    m_yawRateSeeded = false;
    m_yawAccelDerivedSeeded = false;
    m_yawAccelDerived = 0.0;
    m_prevYawAccelDerived = 0.0;
    m_smoothedYawAccel = 0.0;
    m_unloadedKickLevel = 0.0;
    m_powerKickLevel = 0.0;
}
