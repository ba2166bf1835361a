/*
 * Adapts the engine's settings and services to the torque and load algorithms of the base classes,
 * whose members hold the state these methods share. A vehicle change identifies the class, takes
 * its seed load and looks up stored static loads; the update calls then feed samples to the torque
 * reference, the static loads and the load peak. The load factor divides by the static front load,
 * so its target stays 1 until that load exceeds 1 N.
 */
#include "ffb/Normalization.h"

#include "ffb/EngineServices.h"
#include "ffb/LoadShaping.h"
#include "ffb/StaticLoadStore.h"
#include "ffb/VehicleClassTables.h"
#include "game/VehicleIdentification.h"
#include "logging/LogSink.h"
#include "settings/Settings.h"

#include <cmath>
#include <string>

namespace {

// The configuration's static-load table as reached through the engine's services.
class ServicesStaticLoadStore : public StaticLoadStore {
public:
    explicit ServicesStaticLoadStore(const EngineServices& s) : m_services(s) {}
    bool Get(const std::string& key, double& value) override { return m_services.GetStaticLoad(key.c_str(), &value); }
    void Set(const std::string& key, double value) override { m_services.SetStaticLoad(key.c_str(), value); }
    void RequestSave() override { m_services.RequestSave(); }

private:
    // Held by reference, so a store must not outlive the services; the methods below create one on
    // the stack for a single call.
    const EngineServices& m_services;
};

// Null and empty text both become the placeholder, so a %s in the log lines receives a valid
// string.
const char* OrUnknown(const char* text) { return text && text[0] ? text : "Unknown"; }

int IdentifyClass(const char* classText, const char* vehicleName) {
    return static_cast<int>(ClassFromNames(classText, vehicleName));
}

}  // namespace

void Normalization::UpdateTorqueNormalization(const FfbSettings& s, double torque, double lateralG, double dt) {
    TorqueNormalizationParams p;
    p.torque_source = s.torque_source;
    p.dynamic_normalization_enabled = s.dynamic_normalization_enabled;
    p.target_rim_nm = s.target_rim_nm;
    p.wheelbase_max_nm = s.wheelbase_max_nm;
    UpdateReference(torque, lateralG, dt, p);
}

void Normalization::UpdateStaticLoads(const EngineServices& services, const char* vehicleName, double frontLoad,
                                      double rearLoad, double speed, double dt) {
    if (m_latched) return;  // the common case: no store, no string
    ServicesStaticLoadStore store(services);
    LearnStaticLoads(frontLoad, rearLoad, speed, dt, vehicleName, &store);
}

void Normalization::UpdateLoadPeak(bool autoLoadNormalization, double frontLoad, double dt, bool vehicleChanged) {
    TrackLoadPeak(frontLoad, dt, vehicleChanged, autoLoadNormalization);
}

void Normalization::ResetNormalization(float targetRimNm, const char* classText, const char* vehicleName,
                                       const EngineServices& services) {
    ResetTorque(targetRimNm);

    m_vehicleClass = IdentifyClass(classText, vehicleName);
    const double seed = SeedLoadForClass(m_vehicleClass);
    // The class seed replaces the previous load peak and is also passed to the stored-load lookup,
    // so the class has to be identified first.
    m_loadPeakRef = seed;
    ServicesStaticLoadStore store(services);
    LoadStored(vehicleName, seed, &store);

    m_loadFactor = 1.0;
    LogTo(m_log, false, "[FFB] Normalization state reset. Structural Peak: %.2f Nm | Load Peak: %.2f N", m_sessionPeak,
          m_loadPeakRef);
}

void Normalization::LoadVehicle(const char* classText, const char* vehicleName, const EngineServices& services) {
    m_vehicleClass = IdentifyClass(classText, vehicleName);
    const double seed = SeedLoadForClass(m_vehicleClass);
    m_loadPeakRef = seed;
    // Settled once, so the lookup and the two result lines use the same name.
    const char* name = OrUnknown(vehicleName);
    ServicesStaticLoadStore store(services);
    if (LoadStored(name, seed, &store))
        LogTo(m_log, false, "[FFB] Loaded persistent static loads for %s: F=%.2fN, R=%.2fN", name, m_staticFront,
              m_staticRear);
    else
        LogTo(m_log, false, "[FFB] No saved load for %s. Learning required.", name);

    m_loadFactor = 1.0;
    LogTo(m_log, false,
          "[FFB] Vehicle Identification -> Detected Class: %s | Seed Load: %.2fN (Raw -> Class: '%s', Name: '%s')",
          ClassDisplayName(static_cast<VehicleClass>(m_vehicleClass)), seed, OrUnknown(classText),
          vehicleName ? vehicleName : "");
}

void Normalization::SeedTorque(double torque) {
    // Starting from the current torque keeps the next step from seeing a jump from zero. The
    // smoothed value is a magnitude: -8 Nm seeds it with 8.
    m_prevTorque = torque;
    m_smoothedAbsTorque = std::fabs(torque);
}

double Normalization::UpdateLoadFactor(double frontLoad, double dt) {
    const double x = CompressedLoadRatio(frontLoad, m_staticFront);
    // First-order smoothing with a 0.1 s time constant: at a dt of 0.0025 s about 2.4% of the
    // remaining gap closes per call.
    m_loadFactor += dt / (dt + 0.1) * (x - m_loadFactor);
    // The factor feeds back into its next value, so a NaN would never leave it; it restarts at the
    // neutral 1.
    if (!std::isfinite(m_loadFactor)) m_loadFactor = 1.0;
    return m_loadFactor;
}
