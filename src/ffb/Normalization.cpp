// Placeholder bodies (branch `engine`): fixed rim-target scaling and seeded static loads;
// filled by branch `filters`.
#include "ffb/Normalization.h"

#include <algorithm>

#include "core/Globals.h"
#include "ffb/FFBEngine.h"

void Normalization::UpdateTorqueNormalization(FFBEngine& engine, double, double, double) {
    const double r = engine.torque_source == 1 ? engine.wheelbase_max_nm : engine.target_rim_nm;
    m_structuralMult = 1.0 / (r + 1e-9);
}

void Normalization::UpdateStaticLoads(FFBEngine&, double, double, double, double) {
    if (m_latched) return;
    if (m_staticFront < 1000.0) m_staticFront = 0.5 * m_loadPeakRef;
    if (m_staticRear < 1000.0) m_staticRear = 0.5 * m_loadPeakRef;
}

void Normalization::UpdateLoadPeak(FFBEngine&, double, double, bool) {
    m_loadPeakRef = std::max(m_loadPeakRef, 3000.0);
}

void Normalization::ResetNormalization(FFBEngine& engine) {
    std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
    engine.m_steeringRangeWarned = false;
    m_loadFactor = 1.0;
}

void Normalization::OnVehicleChanged(FFBEngine& engine, const char*, const char*) {
    std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
    ResetNormalization(engine);
    engine.ClearPerVehicleDiagnostics();
    m_loadFactor = 1.0;
}
