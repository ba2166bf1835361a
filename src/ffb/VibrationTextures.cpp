// Placeholder bodies (branch `engine`): no vibration; filled by branch `effects`.
#include "ffb/VibrationTextures.h"

#include "ffb/EffectContext.h"

void VibrationTextures::ApplyAbsPulse(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
void VibrationTextures::ApplyLockupVibration(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
void VibrationTextures::ApplyWheelSpin(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
void VibrationTextures::ApplySlideTexture(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
void VibrationTextures::ApplyScrubDrag(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
void VibrationTextures::ApplyRoadTexture(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
void VibrationTextures::ApplyBottoming(FFBEngine&, const VehicleTelemetry&, EffectContext&) {}
