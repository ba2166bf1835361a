/*
 * Deletes the oldest debug logs of one directory. Entries are filtered by name and file type,
 * sorted newest first, and those past the allowance are removed. File system errors arrive as
 * error codes: a failure while listing ends the scan, and a file whose time cannot be read is
 * passed over and stays.
 */
#include "logging/LogRotation.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsDebugLogName(std::string_view name) {
    constexpr std::string_view kPrefix = "rimtor_debug_";
    constexpr std::string_view kSuffix = ".log";
    // The strict comparison asks for at least one character between prefix and suffix, so
    // "rimtor_debug_.log" does not match.
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

struct Candidate {
    fs::path path;
    fs::file_time_type time;
};

}  // namespace

size_t PruneDebugLogs(const std::string& directory, size_t keep, const std::string& currentName) {
    std::vector<Candidate> others;
    bool currentPresent = false;
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsDebugLogName(name)) continue;
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        if (name == currentName) {
            currentPresent = true;
            continue;
        }
        const fs::file_time_type t = it->last_write_time(fileEc);
        if (fileEc) continue;
        others.push_back({it->path(), t});
    }
    std::sort(others.begin(), others.end(), [](const Candidate& a, const Candidate& b) {
        // Newest first; equal times fall back to the greater name, which keeps the order definite.
        if (a.time != b.time) return a.time > b.time;
        return a.path.filename() > b.path.filename();
    });
    // The current log uses up one place: with keep 20, 19 others stay. The test for zero stops
    // keep - 1 from wrapping to a huge count.
    const size_t keepOthers = currentPresent ? (keep > 0 ? keep - 1 : 0) : keep;
    size_t removed = 0;
    for (size_t i = keepOthers; i < others.size(); ++i) {
        std::error_code removeEc;
        if (fs::remove(others[i].path, removeEc)) ++removed;
    }
    return removed;
}
