/*
 * Cleans up beside a target file by scanning its directory once and deleting regular files that
 * carry its temporary-name prefix and are older than this process. Nothing is reported as an
 * error: trouble with one file skips it, trouble with the directory ends the scan.
 */
#include "config/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Taken while the program loads, before any save of this process.
const fs::file_time_type g_processStart = fs::file_time_type::clock::now();

}  // namespace

std::vector<std::string> RemoveLeftoverTempFiles(const std::string& path) {
    std::vector<std::string> removed;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    fs::path dir = target.parent_path();
    // A bare file name has no parent path, so the current directory is scanned.
    if (dir.empty()) dir = ".";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For config.ini the prefix is "config.ini.tmp-", so config.ini.bak stays.
        if (name.rfind(prefix, 0) != 0) continue;
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || fileEc) continue;
        const auto written = it->last_write_time(fileEc);
        if (fileEc || written >= g_processStart) continue;
        if (fs::remove(it->path(), fileEc) && !fileEc) removed.push_back(it->path().string());
    }
    return removed;
}
