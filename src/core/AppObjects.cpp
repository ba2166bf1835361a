#include "core/AppObjects.h"

#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "game/RestApiProvider.h"
#include "game/VehicleIdentification.h"

FFBEngine& TheEngine() {
    static FFBEngine engine;
    return engine;
}

VehicleMetadata& TheVehicleMetadata() {
    static VehicleMetadata* meta = [] {
        auto* m = new VehicleMetadata;
        m->manufacturer = &RestManufacturerSource();
        return m;
    }();
    return *meta;
}

namespace {

bool UpdateMetadata(const char* className, const char* vehicleName, const char* trackName) {
    return UpdateVehicleMetadata(TheVehicleMetadata(), className, vehicleName, trackName);
}

void RequestSteerLock(int port) { RestApiProvider::Instance().RequestSteerLock(port); }

float SteerLockDeg() { return RestApiProvider::Instance().SteerLockDeg(); }

bool GetStaticLoad(const char* key, double* value) { return Config::GetStaticLoad(key, *value); }

void SetStaticLoad(const char* key, double value) { Config::SetStaticLoad(key, value); }

}  // namespace

void BindEngineServices(FFBEngine& engine) {
    EngineServices& s = engine.m_services;
    s.update_vehicle_metadata = &UpdateMetadata;
    s.request_steer_lock = &RequestSteerLock;
    s.steer_lock_deg = &SteerLockDeg;
    s.get_static_load = &GetStaticLoad;
    s.set_static_load = &SetStaticLoad;
}
