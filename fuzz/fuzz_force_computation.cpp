// Any bytes as the game's shared block: copied region by region as CopyTelemetry does, then one
// force computation for the player's car. The force must stay finite and within -1..1.
#include "FuzzSupport.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto view = std::make_unique<SharedDataBlock>();
    static auto copy = std::make_unique<SharedDataBlock>();
    // The whole block from the input, repeated; then the input once more over the player's
    // telemetry record, so that its fields are the input's first bytes.
    auto* bytes = reinterpret_cast<uint8_t*>(view.get());
    Tile(bytes, sizeof(SharedDataBlock), data, size);
    const uint8_t player = view->mPlayerVehicleIndex;
    if (player < kMaxVehicles) {
        std::memcpy(&view->mVehicleTelemetry[player], data, std::min(size, sizeof(VehicleTelemetry)));
    }
    std::memset(copy.get(), 0, sizeof(SharedDataBlock));

    CopyGameRegions(*view, *copy);
    FUZZ_CHECK(copy->mScoring.mNumVehicles >= 0 && copy->mScoring.mNumVehicles <= static_cast<int32_t>(kMaxVehicles));
    FUZZ_CHECK(copy->mActiveVehicles <= kMaxVehicles);

    const VehicleTelemetry* tel = PlayerTelemetry(*copy);
    if (!tel) tel = &copy->mVehicleTelemetry[0];  // no player: the first record still gets computed
    const uint8_t index = copy->mPlayerVehicleIndex < kMaxVehicles ? copy->mPlayerVehicleIndex : 0;
    const VehicleScoring& scoring = copy->mVehicleScoring[index];
    const GameText vehicleClass(scoring.mVehicleClass);
    const GameText vehicleName(scoring.mVehicleName);

    // A fresh engine per input, so a report reproduces from its input alone.
    auto engine = std::make_unique<FFBEngine>();
    for (int i = 0; i < 2; ++i) {  // the second call sees the first one's history
        const double force = engine->CalculateForce(tel, vehicleClass.c_str(), vehicleName.c_str(),
                                                    copy->mGeneric.mGameFfbTorque, true, 0.0025, scoring.mControl);
        FUZZ_CHECK(std::isfinite(force));
        FUZZ_CHECK(force >= -1.0 && force <= 1.0);
    }
    return 0;
}
