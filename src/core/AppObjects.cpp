#include "core/AppObjects.h"

#include "base/WheelTestRequest.h"
#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "game/VehicleIdentification.h"

FFBEngine& TheEngine() {
    static FFBEngine engine;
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

namespace {

bool GetStaticLoad(const char* key, double* value) { return Config::GetStaticLoad(key, *value); }

void SetStaticLoad(const char* key, double value) { Config::SetStaticLoad(key, value); }

}  // namespace

void BindEngineServices(FFBEngine& engine) {
    engine.m_services.get_static_load = &GetStaticLoad;
    engine.m_services.set_static_load = &SetStaticLoad;
    engine.m_vehicleMetadata.manufacturer = &RestManufacturerSource();
}
