#pragma once
// The process-wide objects that the entry point wires together.
class FFBEngine;
struct EngineSettings;
struct WheelTestLink;

// The one engine (the force loop's).
FFBEngine& TheEngine();
// The window's and the configuration's settings record (the main thread's); the force loop gets
// copies of it (core/PublishedSettings.h).
EngineSettings& TheSettings();

// The wheel test's requests (window or command line) and the force loop's answers.
WheelTestLink& TheWheelTest();

// Binds what the engine does not reach by itself: the static-load table of the configuration and
// the REST interface as the source of a new car's manufacturer.
void BindEngineServices(FFBEngine& engine);
