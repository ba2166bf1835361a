#pragma once
// A car's manufacturer from the game's REST interface, through the program's REST provider.
#include "game/RestApiProvider.h"
#include "game/VehicleIdentification.h"

#include <string>

class RestManufacturerSource final : public ManufacturerSource {
public:
    explicit RestManufacturerSource(RestApiProvider& rest) : m_rest(rest) {}
    void ResetManufacturer() override { m_rest.ResetManufacturer(); }
    void RequestManufacturer(int port, const std::string& vehicleName) override {
        m_rest.RequestManufacturer(port, vehicleName);
    }
    std::string Manufacturer() override { return m_rest.Manufacturer(); }

private:
    RestApiProvider& m_rest;
};
