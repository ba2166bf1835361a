#pragma once
// Replaces a file's content all at once: a crash, a full disk or a power cut mid-write leaves
// either the old file or the new one, never a truncated one.
#include <string>
#include <string_view>
#include <vector>

// Writes the content to a temporary file beside path, flushes it to disk and renames it over
// path. On any failure the temporary file is removed, path is untouched, and false is returned
// with a short reason in *error when given.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error = nullptr);

// Removes the temporary files that interrupted writes of path (a kill during a save) left beside
// it: those named like WriteFileAtomically's and last written before this process started, so
// that a save of another running instance is never touched. Returns the names removed.
std::vector<std::string> RemoveLeftoverTempFiles(const std::string& path);
