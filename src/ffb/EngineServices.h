#pragma once
// What the engine reaches outside itself, handed in by whoever builds it: the program binds the
// real ones in one place (the composition root), tests bind fakes. An unbound service behaves as
// "nothing there": no log line, no telemetry frame, no REST answer, no stored static load, no
// manufacturer request, rates of 0. Plain pointers: calling one allocates nothing.
class ILogSink;
class ManufacturerSource;
class TelemetryLogger;
struct LiveLoopRates;

struct EngineServices {
    // The debug log of the engine and its modules (the force loop's thread queues its lines).
    ILogSink* log = nullptr;
    // Receives a frame per computation while it is logging.
    TelemetryLogger* telemetry_log = nullptr;
    // Where a car change sends its manufacturer request.
    ManufacturerSource* manufacturer = nullptr;
    // The force loop's rates, copied into each snapshot and telemetry frame.
    const LiveLoopRates* loop_rates = nullptr;

    // The game's REST interface: start a steering-lock request; the last steering lock received,
    // degrees. Each gets `rest` back (the program's REST provider).
    void* rest = nullptr;
    void (*request_steer_lock)(void* rest, int port) = nullptr;
    float (*steer_lock_deg)(void* rest) = nullptr;
    // A REST request is still running (its answer may yet bring a steering lock).
    bool (*rest_busy)(void* rest) = nullptr;
    // The configuration's static-load table: whether `key` is stored, and its value; store one;
    // ask for the file to be written. Each gets `store` back (the program's configuration).
    void* store = nullptr;
    bool (*get_static_load)(void* store, const char* key, double* value) = nullptr;
    void (*set_static_load)(void* store, const char* key, double value) = nullptr;
    void (*request_save)(void* store) = nullptr;

    void RequestSteerLock(int port) const {
        if (request_steer_lock) request_steer_lock(rest, port);
    }
    float SteerLockDeg() const { return steer_lock_deg ? steer_lock_deg(rest) : 0.0f; }
    bool RestBusy() const { return rest_busy ? rest_busy(rest) : false; }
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
