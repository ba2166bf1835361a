#pragma once
// The process-wide objects that the entry point wires together.
class FFBEngine;

// The one engine.
FFBEngine& TheEngine();

// Binds what the engine does not reach by itself: the static-load table of the configuration and
// the REST interface as the source of a new car's manufacturer.
void BindEngineServices(FFBEngine& engine);
