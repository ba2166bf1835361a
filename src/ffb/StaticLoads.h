#pragma once
// Learned static axle loads per car: learned while driving slowly (2-15 m/s), latched once the
// car is at speed and stored under the vehicle name (front) and name + "_rear" (rear), so the
// next session starts with them. Also the front load peak reference.
#include <string>

class ILogSink;
class StaticLoadStore;

struct StaticLoads {
    double m_staticFront = 0.0;  // N
    double m_staticRear = 0.0;   // N
    bool m_latched = false;
    double m_loadPeakRef = 4500.0;  // N
    ILogSink* m_log = nullptr;      // latch and load lines; none: not reported

    // Learning, latching (stores and requests a save) and the floor; only while not latched.
    // vehicleName may be empty or null. Returns true on the call that latched.
    bool LearnStaticLoads(double frontLoad, double rearLoad, double speed, double dt, const char* vehicleName,
                          StaticLoadStore* store);
    // Follows higher front loads at once, falls by 100 N/s otherwise; never below 3000 N.
    void TrackLoadPeak(double frontLoad, double dt, bool vehicleChanged, bool autoLoadNormalization);

    // Half the class seed per axle, replaced by stored values when the store has them (then
    // latched). Returns true when stored values were used.
    bool LoadStored(const char* vehicleName, double seedLoad, StaticLoadStore* store);
};

std::string RearStaticLoadKey(const std::string& vehicleName);
