/*
 * Passes calls through to the engine's members, so that callers need only the forward declaration
 * of FFBEngine.
 */
#include "gui/EngineView.h"

#include "ffb/FFBEngine.h"

void ResetEngineNormalization(FFBEngine& engine) { engine.m_norm.ResetNormalization(engine); }

void ResetSlopeHistory(FFBEngine& engine) {
    // Only these three fields change; m_slopeCurrent, which LiveSlope returns, keeps its last
    // value.
    engine.m_slope.m_writeIndex = 0;
    engine.m_slope.m_sampleCount = 0;
    engine.m_slope.m_smoothedGripFactor = 1.0;
}

double FlatspotEstimatedHz(const FFBEngine& engine) { return engine.m_filters.m_torqueFrequency; }
double FlatspotTheoreticalHz(const FFBEngine& engine) { return engine.m_filters.m_wheelFrequency; }
double LiveSlope(const FFBEngine& engine) { return engine.m_slope.m_slopeCurrent; }
double LiveSlopeGrip(const FFBEngine& engine) { return engine.m_slope.m_smoothedGripFactor; }
