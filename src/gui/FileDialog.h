#pragma once
// The desktop's open and save dialogs for preset files (.ini). Both return false on cancel or
// failure and leave `path` as it was.
#include <string>

bool ShowOpenPresetDialog(std::string& path);
bool ShowSavePresetDialog(std::string& path, const std::string& defaultName);

// Why the last dialog could not be shown at all (no dialog program installed); empty otherwise.
const std::string& FileDialogProblem();
