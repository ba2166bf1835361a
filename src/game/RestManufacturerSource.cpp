/*
 * Adapts the program's REST provider to the ManufacturerSource interface: every call is forwarded
 * unchanged, so the adapter holds no state and one static instance can serve every vehicle record.
 */
#include "game/RestApiProvider.h"
#include "game/VehicleIdentification.h"

namespace {

class RestSource : public ManufacturerSource {
public:
    void ResetManufacturer() override { RestApiProvider::Instance().ResetManufacturer(); }
    void RequestManufacturer(int port, const std::string& vehicleName) override {
        RestApiProvider::Instance().RequestManufacturer(port, vehicleName);
    }
    std::string Manufacturer() override { return RestApiProvider::Instance().Manufacturer(); }
};

}  // namespace

ManufacturerSource& RestManufacturerSource() {
    static RestSource source;
    return source;
}
