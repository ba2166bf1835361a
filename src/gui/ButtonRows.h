#pragma once
// The window's rows for the wheel's buttons as hotkeys: one row per action (bind with "Press a
// button", the bound button, clear), and the last action carried out, shown for two seconds.
#include <cstdint>

struct ButtonHotkeyState;
struct EngineSettings;

class Config;

// `config` is saved when a binding changes and names the selected wheel.
void DrawButtonRows(Config& config, ButtonHotkeyState& state, EngineSettings& settings, int64_t nowNs);
