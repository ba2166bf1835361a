#pragma once
// The settings grid under the main panel: every tunable setting as a row of the panel's row
// table, grouped into collapsible sections. Writes go straight into the engine's live settings;
// the configuration is saved when an edit is finished. A change is written under
// g_engine_mutex; the panel does not hold it otherwise.
class FFBEngine;
struct GraphData;

void DrawSettingsPanel(FFBEngine& engine, const GraphData& graphs);

// Saves config.ini with the live settings (the default file, at once, on this thread).
void SaveConfiguration(FFBEngine& engine);
