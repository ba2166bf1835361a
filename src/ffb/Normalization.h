#pragma once
// Normalization and static loads: the structural multiplier that maps the car's steering torque
// onto the wheel (fixed rim target, wheelbase maximum, or an adaptive session peak), the learned
// static axle loads the load-dependent effects divide by, and the load peak reference. A vehicle
// change reloads the static loads and resets every per-vehicle state.
//
// Placeholder bodies by branch `engine`; the real bodies are filled by branch `filters`.
//
// Static loads persist through the engine's services (EngineServices::get_static_load /
// set_static_load, bound by the integrator to the configuration's static-load table).
class FFBEngine;

class Normalization {
public:
    // Force computation, under g_engine_mutex (the caller holds it).
    void UpdateTorqueNormalization(FFBEngine& engine, double torque, double lateralG, double dt);
    void UpdateStaticLoads(FFBEngine& engine, double frontLoad, double rearLoad, double speed, double dt);
    void UpdateLoadPeak(FFBEngine& engine, double frontLoad, double dt, bool vehicleChanged);
    // Also called by the settings panel; takes g_engine_mutex itself.
    void ResetNormalization(FFBEngine& engine);
    // The static-load lookup after a vehicle change; takes g_engine_mutex itself. Clears the
    // per-vehicle diagnostics through FFBEngine::ClearPerVehicleDiagnostics.
    void OnVehicleChanged(FFBEngine& engine, const char* classText, const char* vehicleName);

    double m_sessionPeak = 25.0;      // Nm
    double m_structuralMult = 0.04;   // multiplies the structural sum
    double m_smoothedAbsTorque = 0.0; // spike reference
    double m_prevTorque = 0.0;
    double m_loadPeakRef = 4500.0;    // N
    double m_staticFront = 0.0;       // N
    double m_staticRear = 0.0;        // N
    bool m_latched = false;
    double m_loadFactor = 1.0;        // smoothed front load / static load
    int m_vehicleClass = 0;           // VehicleClass value identified on the last change
};
