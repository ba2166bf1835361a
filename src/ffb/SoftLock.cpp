// Placeholder body (branch `engine`): no soft lock; filled by branch `effects`.
#include "ffb/SoftLock.h"

#include "ffb/EffectContext.h"

void SoftLock::ApplySoftLock(FFBEngine&, const VehicleTelemetry&, EffectContext& ctx) { ctx.soft_lock = 0.0; }
