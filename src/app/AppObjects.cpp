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

}  // namespace

EngineServices ProgramEngineServices(Config& config, const LiveLoopRates& rates, TelemetryLogger& telemetry) {
    static LoggerSink engineLog;
    EngineServices s;
    s.log = &engineLog;
    s.telemetry_log = &telemetry;
    s.manufacturer = &RestManufacturerSource();
    s.loop_rates = &rates;
    s.request_steer_lock = [](int port) { RestApiProvider::Instance().RequestSteerLock(port); };
    s.steer_lock_deg = [] { return RestApiProvider::Instance().SteerLockDeg(); };
    s.rest_busy = [] { return RestApiProvider::Instance().Busy(); };
    s.store = &config;
    s.get_static_load = &GetStaticLoad;
    s.set_static_load = &SetStaticLoad;
    s.request_save = &RequestSave;
    return s;
}
