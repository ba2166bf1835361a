#pragma once
// Normalization and static loads: the structural multiplier that maps the car's steering torque
// onto the wheel (fixed rim target, wheelbase maximum, or an adaptive session peak), the learned
// static axle loads the load-dependent effects divide by, and the load peak reference. A vehicle
// change reloads the static loads and resets every per-vehicle state.
//
// The algorithms are plain classes (TorqueNormalization.h, StaticLoads.h); this class holds their
// state for the engine. Static loads persist through the engine's services
// (EngineServices::get_static_load / set_static_load, bound by the program to the configuration's
// static-load table); a latch asks through them for the main thread to write the file.
#include "ffb/StaticLoads.h"
#include "ffb/TorqueNormalization.h"

class ILogSink;
struct EngineServices;
struct FfbSettings;

class Normalization : public TorqueNormalization, public StaticLoads {
public:
    // Force computation (the force loop's thread, as everything here).
    void UpdateTorqueNormalization(const FfbSettings& s, double torque, double lateralG, double dt);
    void UpdateStaticLoads(const EngineServices& services, const char* vehicleName, double frontLoad, double rearLoad,
                           double speed, double dt);
    void UpdateLoadPeak(bool autoLoadNormalization, double frontLoad, double dt, bool vehicleChanged);
    // Starts the torque normalization from the rim target and reloads the car's static loads (a
    // vehicle change, or the settings panel's request). classText and vehicleName are those the
    // engine last handled a change for.
    void ResetNormalization(float targetRimNm, const char* classText, const char* vehicleName,
                            const EngineServices& services);
    // The static-load lookup after a vehicle change, once the engine has reset the normalization
    // and its per-vehicle diagnostics.
    void LoadVehicle(const char* classText, const char* vehicleName, const EngineServices& services);
    // A preset's rim target (at least 1 Nm) and its reciprocal: the torque normalization starts
    // from them.
    void StartFromRimTarget(double rimNm, double rimNmInv) {
        m_sessionPeak = rimNm;
        m_structuralMult = rimNmInv;
    }
    // The front load against the static load, compressed and smoothed (100 ms); returns it.
    double UpdateLoadFactor(double frontLoad, double dt);
    // Where the static-load and identification lines go; none: not reported.
    void SetLog(ILogSink* log) { m_log = log; }
    // The seeding on the first allowed call: the torque history starts from `torque`.
    void SeedTorque(double torque);

    // m_sessionPeak, m_structuralMult, m_smoothedAbsTorque, m_prevTorque (TorqueNormalization),
    // m_staticFront, m_staticRear, m_latched, m_loadPeakRef (StaticLoads) come from the bases.
    double m_loadFactor = 1.0;  // smoothed front load / static load
    int m_vehicleClass = 0;     // VehicleClass value identified on the last change
};
