#pragma once
// The process-wide objects that the entry point wires together.
class FFBEngine;
struct VehicleMetadata;

// The one engine.
FFBEngine& TheEngine();
// The player's vehicle as identified from the game's names (force loop and engine).
VehicleMetadata& TheVehicleMetadata();

// Binds the engine's calls into vehicle identification, the REST provider and the static-load
// table of the configuration.
void BindEngineServices(FFBEngine& engine);
