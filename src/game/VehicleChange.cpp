/*
 * Compares the player's car in a copied game block with the last one logged, writes one log line
 * when the name differs, then passes the names to UpdateVehicleMetadata and returns its verdict.
 */
#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"
#include "logging/Logger.h"

bool CheckVehicleChange(VehicleMetadata& meta, const SharedDataBlock& block) {
    const GameText<64> track(block.mScoring.mTrackName);
    const VehicleScoring* player = PlayerScoring(block);
    // Null names leave the stored car and its change count alone, so leaving the car is not a
    // change; the track is still recorded.
    if (!player) return UpdateVehicleMetadata(meta, nullptr, nullptr, track.text);

    const GameText<64> name(player->mVehicleName);
    const GameText<32> cls(player->mVehicleClass);
    if (meta.lastLoggedVehicle != name.text) {
        // Written before the record sees the new car: the brand is the one known before the change.
        const std::string brand = ManufacturerOf(meta).Manufacturer();
        const GameText<24> pitGroup(player->mPitGroup);
        const GameText<32> fileName(player->mVehicleFileName);
        Logger::Instance().LogFile(
            "[Metadata] Vehicle Change Detected: '%s' (Class: '%s', PitGroup: '%s', Filename: '%s', REST Brand: '%s')",
            name.text, cls.text, pitGroup.text, fileName.text, brand.c_str());
        meta.lastLoggedVehicle = name.text;
    }
    return UpdateVehicleMetadata(meta, cls.text, name.text, track.text);
}
