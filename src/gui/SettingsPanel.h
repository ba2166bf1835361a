#pragma once
// The settings grid under the main panel: every tunable setting as a row of the panel's row
// table, grouped into collapsible sections. Writes go into the window's settings record (the
// force loop gets a copy after the frame); the configuration is saved when an edit is finished.
// The engine's state shown comes from the graphs' latest snapshot; resets are requests to it.
class Config;
class FFBEngine;
class TelemetryLogger;
struct EngineSettings;
struct GraphData;

void DrawSettingsPanel(Config& config, TelemetryLogger& telemetry, EngineSettings& settings, FFBEngine& engine,
                       const GraphData& graphs);

// Saves config.ini with the window's settings (the default file, at once, on this thread).
void SaveConfiguration(Config& config, const EngineSettings& settings);
