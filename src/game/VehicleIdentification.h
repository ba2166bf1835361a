#pragma once
// Turns the game's free texts for a car (class name and entry name) into a normalised class and a
// brand, and keeps the record that notices when the player changes car or class.
#include "base/PrintableText.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

enum class VehicleClass : int {
    Unknown = 0,
    Hypercar = 1,
    LMP2Unrestricted = 2,
    LMP2Restricted = 3,
    LMP2Unspecified = 4,
    LMP3 = 5,
    GTE = 6,
    LMGT3 = 7,
};

// A NUL-terminated, printable copy of a game text field, which need not carry its own NUL: the
// texts below take C strings, so fields of the shared block go through this first. Whatever the
// game wrote, the copy carries no control character into a log, a file name or config.ini
// (base/PrintableText.h); ordinary names come through unchanged. No allocation.
template <size_t N>
struct GameText {
    char text[PrintableCapacity(N) + 1];
    explicit GameText(const char (&field)[N]) {
        size_t n = 0;
        while (n < N && field[n] != '\0') ++n;
        PrintableInto(std::string_view(field, n), text, sizeof text);
    }
    const char* c_str() const { return text; }
};

// Texts may be null (counts as empty).
VehicleClass ClassFromNames(const char* className, const char* vehicleName);
const char* ClassDisplayName(VehicleClass vehicleClass);
std::string BrandFromNames(const char* className, const char* vehicleName);
// The same brand without allocating (a name of a fixed table).
const char* BrandNameFromNames(const char* className, const char* vehicleName);

// Where a car change sends its manufacturer request (the game's REST interface in the program,
// a recorder in tests).
class ManufacturerSource {
public:
    virtual ~ManufacturerSource() = default;
    virtual void ResetManufacturer() = 0;
    virtual void RequestManufacturer(int port, const std::string& vehicleName) = 0;
    virtual std::string Manufacturer() = 0;
};

// Asks nobody and knows no manufacturer: the source of a record nobody gave one.
ManufacturerSource& NoManufacturerSource();

struct VehicleMetadata {
    char vehicleName[64] = {};  // also the key of the per-vehicle values
    char trackName[64] = {};
    std::string className;
    VehicleClass vehicleClass = VehicleClass::Unknown;
    std::string lastLoggedVehicle;
    std::mutex mutex;  // guards the four fields above and changeCount

    // Counts car or class changes. The force loop's call usually sees a change first; a later
    // caller (the force computation) compares the count with the one it last acted on, so it
    // re-seeds exactly once per change.
    uint32_t changeCount = 0;

    // The manufacturer requests of a car change; null: none are asked.
    ManufacturerSource* manufacturer = nullptr;
    // The port they ask: the rest_api_port setting, kept current by the engine as it takes
    // new settings (an atomic, so the force loop never waits for this record's lock for it).
    std::atomic<int> restPort{6397};
};

inline ManufacturerSource& ManufacturerOf(VehicleMetadata& meta) {
    return meta.manufacturer ? *meta.manufacturer : NoManufacturerSource();
}

// Texts may be null: a missing text never counts as a change. Returns true when the vehicle or the
// class changed.
bool UpdateVehicleMetadata(VehicleMetadata& meta, const char* className, const char* vehicleName,
                           const char* trackName);

// Takes the record's change count and tells whether it moved since `lastSeen`, which it updates.
bool TakeVehicleChange(VehicleMetadata& meta, uint32_t& lastSeen);

struct SharedDataBlock;
// After each copy (force loop): logs a car change once per entry name and updates the record.
bool CheckVehicleChange(VehicleMetadata& meta, const SharedDataBlock& block);
