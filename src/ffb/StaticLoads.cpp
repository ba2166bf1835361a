/*
 * Keeps the static load of each axle and a front load peak. LoadStored sets the starting point for
 * a car; if it finds no usable front entry, repeated LearnStaticLoads calls average the measured
 * loads at low speed and freeze them at higher speed. The latch stops further learning until
 * LoadStored clears it. TrackLoadPeak runs apart from this, but its peak supplies the substitute
 * for static loads that are too small.
 */
#include "ffb/StaticLoads.h"

#include "ffb/PlausibleRange.h"
#include "ffb/StaticLoadStore.h"
#include "logging/LogSink.h"

#include <cmath>
#include <cstring>

namespace {

// Unidentified cars are never stored, so they keep learning every session.
bool StorableName(const char* name) { return name && name[0] != '\0' && std::strcmp(name, "Unknown") != 0; }

// Below 100 N the state counts as unset and takes the measurement whole. After that it follows
// with a time constant of 5 s: a step of 0.0025 s closes 0.05 percent of the gap.
void LearnTowards(double& s, double measured, double dt) {
    if (!PlausibleLoad(measured)) return;
    if (s < 100.0)
        s = measured;
    else
        s += dt / 5.0 * (measured - s);
}

}  // namespace

std::string RearStaticLoadKey(const std::string& vehicleName) { return vehicleName + "_rear"; }

bool StaticLoads::LearnStaticLoads(double frontLoad, double rearLoad, double speed, double dt, const char* vehicleName,
                                   StaticLoadStore* store) {
    if (m_latched || !std::isfinite(dt)) return false;
    bool latchedNow = false;

    if (speed > 2.0 && speed < 15.0) {
        LearnTowards(m_staticFront, frontLoad, dt);
        LearnTowards(m_staticRear, rearLoad, dt);
    } else if (speed >= 15.0 && m_staticFront > 1000.0 && m_staticRear > 1000.0) {
        // Latching does not depend on storing: without a store or a usable name the values are
        // still frozen, but only in memory.
        m_latched = true;
        latchedNow = true;
        if (StorableName(vehicleName) && store) {
            const std::string name(vehicleName);
            store->Set(name, m_staticFront);
            store->Set(RearStaticLoadKey(name), m_staticRear);
            store->RequestSave();
            LogTo(m_log, false, "[FFB] Latched and saved static loads for %s: F=%.2fN, R=%.2fN", vehicleName,
                  m_staticFront, m_staticRear);
        }
    }

    // Replaces a load too small to latch with half the peak reference, 2250 N at the initial 4500.
    // On the latching call both loads exceed 1000 N, so the stored and kept values agree.
    if (m_staticFront < 1000.0) m_staticFront = 0.5 * m_loadPeakRef;
    if (m_staticRear < 1000.0) m_staticRear = 0.5 * m_loadPeakRef;
    return latchedNow;
}

void StaticLoads::TrackLoadPeak(double frontLoad, double dt, bool vehicleChanged, bool autoLoadNormalization) {
    if (autoLoadNormalization && !vehicleChanged) {
        if (PlausibleLoad(frontLoad) && frontLoad > m_loadPeakRef)
            m_loadPeakRef = frontLoad;
        else
            m_loadPeakRef -= dt * 100.0;
    }
    // Written as a negated comparison so that a NaN peak also returns to 3000.
    if (!(m_loadPeakRef >= 3000.0)) m_loadPeakRef = 3000.0;
}

bool StaticLoads::LoadStored(const char* vehicleName, double seedLoad, StaticLoadStore* store) {
    const std::string name = (vehicleName && vehicleName[0]) ? vehicleName : "Unknown";
    double stored = 0.0;
    if (store && store->Get(name, stored)) {
        // A hand-edited or damaged entry must not become a divisor of the load factor.
        if (std::isfinite(stored) && stored > 0.0) {
            m_staticFront = stored;
            // The rear default is set before the lookup, so a missing or invalid rear entry keeps
            // half the seed. The front entry alone decides whether the car counts as stored.
            m_staticRear = 0.5 * seedLoad;
            double storedRear = 0.0;
            const std::string rearKey = RearStaticLoadKey(name);
            if (store->Get(rearKey, storedRear)) {
                if (std::isfinite(storedRear) && storedRear > 0.0)
                    m_staticRear = storedRear;
                else
                    LogTo(m_log, false, "[FFB] Ignoring invalid stored static load %s=%g. Using %.2fN.",
                          rearKey.c_str(), storedRear, m_staticRear);
            }
            m_latched = true;
            return true;
        }
        LogTo(m_log, false, "[FFB] Ignoring invalid stored static load %s=%g. Learning required.", name.c_str(),
              stored);
    }
    m_staticFront = 0.5 * seedLoad;
    m_staticRear = 0.5 * seedLoad;
    m_latched = false;
    return false;
}
