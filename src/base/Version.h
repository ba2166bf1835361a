#pragma once
// The application version: written to the debug log, config.ini, presets and telemetry log headers.
inline constexpr const char* kAppVersion = "0.7.197";
