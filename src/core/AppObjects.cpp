/*
 * Holds the process-wide objects as function-local statics, each built on the first call of its
 * accessor. Building the engine first gathers its services, which builds the loop rates too. The
 * rates are therefore complete before the engine and destroyed after it, so the pointer the engine
 * was given stays valid.
 */
#include "core/AppObjects.h"

#include "base/WheelTestRequest.h"
#include "base/LoopRates.h"
#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "game/RestApiProvider.h"
#include "game/VehicleIdentification.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"

namespace {

bool GetStaticLoad(const char* key, double* value) { return Config::GetStaticLoad(key, *value); }

void SetStaticLoad(const char* key, double value) { Config::SetStaticLoad(key, value); }

EngineServices ProgramEngineServices() {
    // Static because its address is handed out in the services and must outlive this call.
    static LoggerSink engineLog;
    EngineServices s;
    s.log = &engineLog;
    s.telemetry_log = &TelemetryLogger::Instance();
    s.manufacturer = &RestManufacturerSource();
    s.loop_rates = &TheLoopRates();
    // The provider is looked up at each call, not stored in the services.
    s.request_steer_lock = [](int port) { RestApiProvider::Instance().RequestSteerLock(port); };
    s.steer_lock_deg = [] { return RestApiProvider::Instance().SteerLockDeg(); };
    s.rest_busy = [] { return RestApiProvider::Instance().Busy(); };
    s.get_static_load = &GetStaticLoad;
    s.set_static_load = &SetStaticLoad;
    return s;
}

}  // namespace

FFBEngine& TheEngine() {
    static FFBEngine engine(ProgramEngineServices());
    return engine;
}

EngineSettings& TheSettings() {
    static EngineSettings settings;
    return settings;
}

WheelTestLink& TheWheelTest() {
    static WheelTestLink link;
    return link;
}

LiveLoopRates& TheLoopRates() {
    static LiveLoopRates rates;
    return rates;
}
