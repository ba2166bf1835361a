#pragma once
// The engine's calls into other subsystems that tests replace by fakes. The engine binds the
// REST calls to the process-wide RestApiProvider; the static-load table is bound by the program
// to the configuration. An unbound service behaves as "nothing there": no REST answer, no stored
// static load. Plain function pointers: calling one allocates nothing.
struct EngineServices {
    // RestApiProvider: start a steering-lock request; the last steering lock received, degrees.
    void (*request_steer_lock)(int port) = nullptr;
    float (*steer_lock_deg)() = nullptr;
    // A REST request is still running (its answer may yet bring a steering lock).
    bool (*rest_busy)() = nullptr;
    // The configuration's static-load table: whether `key` is stored, and its value; store one;
    // ask for the file to be written. Each gets `store` back (the program's configuration).
    void* store = nullptr;
    bool (*get_static_load)(void* store, const char* key, double* value) = nullptr;
    void (*set_static_load)(void* store, const char* key, double value) = nullptr;
    void (*request_save)(void* store) = nullptr;

    void RequestSteerLock(int port) const {
        if (request_steer_lock) request_steer_lock(port);
    }
    float SteerLockDeg() const { return steer_lock_deg ? steer_lock_deg() : 0.0f; }
    bool RestBusy() const { return rest_busy ? rest_busy() : false; }
    bool GetStaticLoad(const char* key, double* value) const {
        return get_static_load ? get_static_load(store, key, value) : false;
    }
    void SetStaticLoad(const char* key, double value) const {
        if (set_static_load) set_static_load(store, key, value);
    }
    void RequestSave() const {
        if (request_save) request_save(store);
    }
};
