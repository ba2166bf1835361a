#pragma once
// The engine's calls into other subsystems, bound once at start-up by the program (and by tests
// to fakes). An unbound service behaves as "nothing there": no metadata update, no REST answer,
// no stored static load. Plain function pointers: calling one allocates nothing.
struct EngineServices {
    // Vehicle identification: UpdateVehicleMetadata(class name, vehicle name, track name).
    // Its result is not what the engine relies on for vehicle changes (see
    // FFBEngine::DetectVehicleChange).
    bool (*update_vehicle_metadata)(const char* className, const char* vehicleName,
                                    const char* trackName) = nullptr;
    // RestApiProvider: start a steering-lock request; the last steering lock received, degrees.
    void (*request_steer_lock)(int port) = nullptr;
    float (*steer_lock_deg)() = nullptr;
    // The configuration's static-load table: whether `key` is stored, and its value; store one.
    bool (*get_static_load)(const char* key, double* value) = nullptr;
    void (*set_static_load)(const char* key, double value) = nullptr;

    bool UpdateVehicleMetadata(const char* c, const char* v, const char* t) const {
        return update_vehicle_metadata ? update_vehicle_metadata(c, v, t) : false;
    }
    void RequestSteerLock(int port) const {
        if (request_steer_lock) request_steer_lock(port);
    }
    float SteerLockDeg() const { return steer_lock_deg ? steer_lock_deg() : 0.0f; }
    bool GetStaticLoad(const char* key, double* value) const {
        return get_static_load ? get_static_load(key, value) : false;
    }
    void SetStaticLoad(const char* key, double value) const {
        if (set_static_load) set_static_load(key, value);
    }
};
