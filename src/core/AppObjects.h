#pragma once
// The process-wide objects that the entry point wires together.
class FFBEngine;
struct EngineSettings;
struct WheelTestLink;
struct LiveLoopRates;

// The one engine (the force loop's), built with the program's services: the debug log, the
// telemetry log, the game's REST interface (steering lock, a new car's manufacturer), the
// configuration's static-load table and the loop's rates.
FFBEngine& TheEngine();
// The window's and the configuration's settings record (the main thread's); the force loop gets
// copies of it (core/PublishedSettings.h).
EngineSettings& TheSettings();

// The wheel test's requests (window or command line) and the force loop's answers.
WheelTestLink& TheWheelTest();
// The rates the force loop publishes and the window shows.
LiveLoopRates& TheLoopRates();
