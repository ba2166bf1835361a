#include "app/AppObjects.h"

#include "game/VehicleIdentification.h"

namespace {

Config& ConfigOf(void* store) { return *static_cast<Config*>(store); }

bool GetStaticLoad(void* store, const char* key, double* value) { return ConfigOf(store).GetStaticLoad(key, *value); }

void SetStaticLoad(void* store, const char* key, double value) { ConfigOf(store).SetStaticLoad(key, value); }

void RequestSave(void* store) { ConfigOf(store).RequestSave(); }

}  // namespace

void BindEngineServices(FFBEngine& engine, Config& config) {
    engine.m_services.store = &config;
    engine.m_services.get_static_load = &GetStaticLoad;
    engine.m_services.set_static_load = &SetStaticLoad;
    engine.m_services.request_save = &RequestSave;
    engine.m_vehicleMetadata.manufacturer = &RestManufacturerSource();
}
