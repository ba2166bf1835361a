#include "ffb/StaticLoads.h"

#include "ffb/StaticLoadStore.h"
#include "logging/Logger.h"

#include <cmath>
#include <cstring>

namespace {

// Unidentified cars are never stored, so they keep learning every session.
bool StorableName(const char* name) { return name && name[0] != '\0' && std::strcmp(name, "Unknown") != 0; }

void LearnTowards(double& s, double measured, double dt) {
    if (!std::isfinite(measured)) return;
    if (s < 100.0)
        s = measured;
    else
        s += dt / 5.0 * (measured - s);
}

}  // namespace

std::string RearStaticLoadKey(const std::string& vehicleName) { return vehicleName + "_rear"; }

bool StaticLoads::Update(double frontLoad, double rearLoad, double speed, double dt, const char* vehicleName,
                         StaticLoadStore* store) {
    if (latched) return false;
    bool latchedNow = false;

    if (speed > 2.0 && speed < 15.0) {
        LearnTowards(front, frontLoad, dt);
        LearnTowards(rear, rearLoad, dt);
    } else if (speed >= 15.0 && front > 1000.0 && rear > 1000.0) {
        latched = true;
        latchedNow = true;
        if (StorableName(vehicleName) && store) {
            const std::string name(vehicleName);
            store->Set(name, front);
            store->Set(RearStaticLoadKey(name), rear);
            store->RequestSave();
            Logger::Instance().LogFile("[FFB] Latched and saved static loads for %s: F=%.2fN, R=%.2fN", vehicleName,
                                       front, rear);
        }
    }

    if (front < 1000.0) front = 0.5 * load_peak_reference;
    if (rear < 1000.0) rear = 0.5 * load_peak_reference;
    return latchedNow;
}

void StaticLoads::UpdateLoadPeak(double frontLoad, double dt, bool vehicleChanged, const StaticLoadParams& p) {
    if (p.auto_load_normalization_enabled && !vehicleChanged) {
        if (std::isfinite(frontLoad) && frontLoad > load_peak_reference)
            load_peak_reference = frontLoad;
        else
            load_peak_reference -= dt * 100.0;
    }
    if (!(load_peak_reference >= 3000.0)) load_peak_reference = 3000.0;
}

bool StaticLoads::Load(const char* vehicleName, double seedLoad, StaticLoadStore* store) {
    const std::string name = (vehicleName && vehicleName[0]) ? vehicleName : "Unknown";
    double stored = 0.0;
    if (store && store->Get(name, stored)) {
        // A hand-edited or damaged entry must not become a divisor of the load factor.
        if (std::isfinite(stored) && stored > 0.0) {
            front = stored;
            double storedRear = 0.0;
            const std::string rearKey = RearStaticLoadKey(name);
            rear = 0.5 * seedLoad;
            if (store->Get(rearKey, storedRear)) {
                if (std::isfinite(storedRear) && storedRear > 0.0)
                    rear = storedRear;
                else
                    Logger::Instance().LogFile("[FFB] Ignoring invalid stored static load %s=%g. Using %.2fN.",
                                               rearKey.c_str(), storedRear, rear);
            }
            latched = true;
            return true;
        }
        Logger::Instance().LogFile("[FFB] Ignoring invalid stored static load %s=%g. Learning required.",
                                   name.c_str(), stored);
    }
    front = 0.5 * seedLoad;
    rear = 0.5 * seedLoad;
    latched = false;
    return false;
}
