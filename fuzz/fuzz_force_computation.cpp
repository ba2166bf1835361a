// Any bytes as the game's shared block, read through the connector's CopyTelemetry (regions,
// counts, staleness, state update and transition logger), then one force computation for the
// player's car. The force must stay finite and within -1..1.
#include "FuzzSupport.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "game/NamedEvent.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"
#include "game/VehicleIdentification.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include "../tests/support/LoggedEngine.h"

namespace {

// The game's side: a data object under names of this process.
struct FuzzGame {
    GameObjectNames names = GameObjectNames::WithSuffix("_fuzz_" + std::to_string(::getpid()));
    NamedMapping data;

    FuzzGame() {
        bool created = false;
        FUZZ_CHECK(data.CreateOrOpen(names.data, kSharedDataBlockSize, &created) == NamedMapping::Result::Ok);
    }
    ~FuzzGame() {  // libFuzzer ends with exit(): the objects go with it
        data.Close();
        NamedMapping::Unlink(names.data);
        NamedMapping::Unlink(names.lockData);
        NamedEvent::Unlink(names.lockEvent);
    }
    static FuzzGame& Get() {
        static FuzzGame game;
        return game;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzGame& game = FuzzGame::Get();
    auto* view = static_cast<SharedDataBlock*>(game.data.Data());
    static auto copy = std::make_unique<SharedDataBlock>();
    // The whole block from the input, repeated; then the input once more over the player's
    // telemetry record, so that its fields are the input's first bytes.
    Tile(reinterpret_cast<uint8_t*>(view), sizeof(SharedDataBlock), data, size);
    const uint8_t player = view->mPlayerVehicleIndex;
    if (player < kMaxVehicles) {
        std::memcpy(&view->mVehicleTelemetry[player], data, std::min(size, sizeof(VehicleTelemetry)));
    }
    std::memset(copy.get(), 0, sizeof(SharedDataBlock));

    // A fresh connector and engine per input, so a report reproduces from its input alone.
    GameConnector connector(game.names);
    connector.SetTransitionSink([](const char*) {});
    FUZZ_CHECK(connector.Connect());
    (void)connector.CopyTelemetry(*copy);
    FUZZ_CHECK(copy->mScoring.mNumVehicles >= 0 && copy->mScoring.mNumVehicles <= static_cast<int32_t>(kMaxVehicles));
    FUZZ_CHECK(copy->mActiveVehicles <= kMaxVehicles);
    FUZZ_CHECK(copy->mResultsStreamSize <= 65535 && copy->mResultsStream[copy->mResultsStreamSize] == '\0');

    const VehicleTelemetry* tel = PlayerTelemetry(*copy);
    if (!tel) tel = &copy->mVehicleTelemetry[0];  // no player: the first record still gets computed
    const uint8_t index = copy->mPlayerVehicleIndex < kMaxVehicles ? copy->mPlayerVehicleIndex : 0;
    const VehicleScoring& scoring = copy->mVehicleScoring[index];
    const GameText vehicleClass(scoring.mVehicleClass);
    const GameText vehicleName(scoring.mVehicleName);

    auto engine = std::make_unique<FFBEngine>(LoggedEngineServices());
    for (int i = 0; i < 2; ++i) {  // the second call sees the first one's history
        const double force = engine->CalculateForce(tel, vehicleClass.c_str(), vehicleName.c_str(),
                                                    copy->mGeneric.mGameFfbTorque, true, 0.0025, scoring.mControl);
        FUZZ_CHECK(std::isfinite(force));
        FUZZ_CHECK(force >= -1.0 && force <= 1.0);
    }
    return 0;
}
