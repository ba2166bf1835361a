#pragma once
// The few engine internals the settings panel reads or resets, in one place. The caller holds
// g_engine_mutex.
class FFBEngine;

void ResetEngineNormalization(FFBEngine& engine);
// Empty slope history and full grip, so the detector starts afresh when it is switched on.
void ResetSlopeHistory(FFBEngine& engine);
double FlatspotEstimatedHz(const FFBEngine& engine);
double FlatspotTheoreticalHz(const FFBEngine& engine);
double LiveSlope(const FFBEngine& engine);
double LiveSlopeGrip(const FFBEngine& engine);
