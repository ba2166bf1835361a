#pragma once
// One debug log is written per run; without pruning they would pile up forever. Telemetry logs
// are the user's recordings and are never deleted by the program.
#include <cstddef>
#include <string>

inline constexpr size_t kDebugLogsKept = 20;

// Removes all but the newest `keep` files named rimtor_debug_*.log in `directory` (newest by
// last-write time, then by name, whose time stamp sorts the same way). The file named
// `currentName` is never removed and counts as one of those kept. Returns how many were removed;
// a file that cannot be removed is left and not counted.
size_t PruneDebugLogs(const std::string& directory, size_t keep, const std::string& currentName);
