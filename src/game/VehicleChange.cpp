#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"
#include "logging/Logger.h"

#include <cstring>

namespace {

// A NUL-terminated copy of a game text field, which need not carry its own NUL.
template <size_t N>
struct FieldText {
    char text[N + 1];
    explicit FieldText(const char (&field)[N]) {
        size_t n = 0;
        while (n < N && field[n] != '\0') ++n;
        std::memcpy(text, field, n);
        text[n] = '\0';
    }
};

}  // namespace

bool CheckVehicleChange(VehicleMetadata& meta, const SharedDataBlock& block) {
    const FieldText<64> track(block.mScoring.mTrackName);
    const VehicleScoring* player = PlayerScoring(block);
    if (!player) return UpdateVehicleMetadata(meta, nullptr, nullptr, track.text);

    const FieldText<64> name(player->mVehicleName);
    const FieldText<32> cls(player->mVehicleClass);
    if (meta.lastLoggedVehicle != name.text) {
        // Written before the record sees the new car: the brand is the one known before the change.
        const std::string brand = meta.manufacturer ? meta.manufacturer->Manufacturer() : std::string("Unknown");
        const FieldText<24> pitGroup(player->mPitGroup);
        const FieldText<32> fileName(player->mVehicleFileName);
        Logger::Instance().LogFile(
            "[Metadata] Vehicle Change Detected: '%s' (Class: '%s', PitGroup: '%s', Filename: '%s', REST Brand: '%s')",
            name.text, cls.text, pitGroup.text, fileName.text, brand.c_str());
        meta.lastLoggedVehicle = name.text;
    }
    return UpdateVehicleMetadata(meta, cls.text, name.text, track.text);
}
