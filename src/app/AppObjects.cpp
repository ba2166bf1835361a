/*
 * Binds the engine's services to the program's own objects. The configuration and the REST
 * interface travel as void pointers, which the small functions here cast back before forwarding
 * each call.
 */
#include "app/AppObjects.h"

#include "game/RestApiProvider.h"
#include "game/VehicleIdentification.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"

namespace {

Config& ConfigOf(void* store) { return *static_cast<Config*>(store); }

bool GetStaticLoad(void* store, const char* key, double* value) { return ConfigOf(store).GetStaticLoad(key, *value); }

void SetStaticLoad(void* store, const char* key, double value) { ConfigOf(store).SetStaticLoad(key, value); }

void RequestSave(void* store) { ConfigOf(store).RequestSave(); }

RestApiProvider& RestOf(void* rest) { return *static_cast<RestApiProvider*>(rest); }

}  // namespace

// The result holds addresses, not copies, so the arguments must outlive its users; AppObjects
// therefore declares them before its engine.
EngineServices ProgramEngineServices(Config& config, const LiveLoopRates& rates, TelemetryLogger& telemetry,
                                     RestApiProvider& rest, ManufacturerSource& manufacturer) {
    // Static, because the returned struct still points to it after this function ends.
    static LoggerSink engineLog;
    EngineServices s;
    s.log = &engineLog;
    s.telemetry_log = &telemetry;
    s.manufacturer = &manufacturer;
    s.loop_rates = &rates;
    // The three lambdas below cast their argument to RestApiProvider unchecked, so they must be
    // given this pointer, not store.
    s.rest = &rest;
    s.request_steer_lock = [](void* r, int port) { RestOf(r).RequestSteerLock(port); };
    s.steer_lock_deg = [](void* r) { return RestOf(r).SteerLockDeg(); };
    s.rest_busy = [](void* r) { return RestOf(r).Busy(); };
    s.store = &config;
    s.get_static_load = &GetStaticLoad;
    s.set_static_load = &SetStaticLoad;
    s.request_save = &RequestSave;
    return s;
}
