#pragma once
// Learned static axle loads per car: learned while driving slowly (2-15 m/s), latched once the
// car is at speed and stored under the vehicle name (front) and name + "_rear" (rear), so the
// next session starts with them. Also the front load peak reference.
#include <string>

class StaticLoadStore;

struct StaticLoadParams {
    bool auto_load_normalization_enabled = false;
};

struct StaticLoads {
    double front = 0.0;              // N
    double rear = 0.0;               // N
    bool latched = false;
    double load_peak_reference = 4500.0;  // N

    // Learning, latching (stores and requests a save) and the floor. vehicleName may be empty.
    // Returns true on the call that latched.
    bool Update(double frontLoad, double rearLoad, double speed, double dt, const char* vehicleName,
                StaticLoadStore* store);
    void UpdateLoadPeak(double frontLoad, double dt, bool vehicleChanged, const StaticLoadParams& p);

    // Seeded from the class seed, then replaced by stored values when the store has them.
    // Returns true when stored values were found (then latched).
    bool Load(const char* vehicleName, double seedLoad, StaticLoadStore* store);
};

std::string RearStaticLoadKey(const std::string& vehicleName);
