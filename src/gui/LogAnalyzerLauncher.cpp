/*
 * Finds the newest telemetry log by file name and write time, finds a directory that holds the
 * analyzer package, and hands both to StartAnalyzer. AnalyzeLastLog ties the steps together:
 * without a log it stops and returns NoLogYetText, otherwise it returns whatever StartAnalyzer
 * left in its problem text. The functions keep no state, so each call looks at the disk afresh.
 */
#include "gui/LogAnalyzerLauncher.h"

#include "gui/ExecutableDirectory.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// The length test comes first, so prefix and extension cannot overlap: 11 characters plus 4 make
// 15 the shortest match. The comparison is case-sensitive, so "rimtor_log_a.BIN" is refused.
bool IsLogName(std::string_view name) {
    if (name.size() < 11 + 4 || name.substr(0, 11) != "rimtor_log_") return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext == ".bin" || ext == ".csv";
}

bool HasPackage(const fs::path& toolDir) {
    std::error_code ec;
    return fs::exists(toolDir / "rimtor_log_analyzer", ec);
}

}  // namespace

bool FindNewestLog(const std::string& logPath, std::string& found) {
    const fs::path dir = logPath.empty() ? fs::path(".") : fs::path(logPath);
    bool have = false;
    fs::file_time_type best{};
    // The calls in here are the throwing forms, so one failure, such as a file removed between
    // listing it and reading its time, ends the scan in a catch below.
    try {
        if (!fs::exists(dir)) return false;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            if (!IsLogName(entry.path().filename().string())) continue;
            const fs::file_time_type t = entry.last_write_time();
            if (!have || t > best) {
                have = true;
                best = t;
                found = entry.path().string();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Log analysis error:%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Log analysis unknown error\n");
    }
    // A file found before a scan error is still analysed.
    return have;
}

std::string NoLogYetText(const std::string& logPath) {
    std::error_code ec;
    const fs::path dir = fs::absolute(logPath.empty() ? fs::path(".") : fs::path(logPath), ec);
    return "No telemetry log yet in " + (ec ? logPath : dir.lexically_normal().string()) +
           ". Press START LOGGING and drive; the log is written while the car is on track.";
}

std::string FindToolDirectory(const std::string& exeDir) {
    std::error_code ec;
    const fs::path base = exeDir.empty() ? fs::current_path(ec) : fs::path(exeDir);
    const fs::path candidate = base / "tools";
    if (HasPackage(candidate)) return candidate.string();
    // An installed program: <prefix>/bin/rimtor with the analyzer in <prefix>/share/rimtor/tools.
    const fs::path installed = (base.parent_path() / "share" / "rimtor" / "tools").lexically_normal();
    // With exeDir "/usr/bin" the path tried here is "/usr/share/rimtor/tools".
    if (!exeDir.empty() && HasPackage(installed)) return installed.string();
    for (const char* rel : {"tools", "../tools", "../../tools"}) {
        if (HasPackage(rel)) return rel;
    }
    // A build tree one or two levels below the source tree (build/, build/RelWithDebInfo/),
    // when the working directory is elsewhere.
    if (!exeDir.empty()) {
        // For "/src/build/RelWithDebInfo" the two steps up are "/src/build" and "/src", so
        // "/src/tools" is tried second.
        for (const fs::path& up : {base.parent_path(), base.parent_path().parent_path()}) {
            const fs::path source = (up / "tools").lexically_normal();
            if (HasPackage(source)) return source.string();
        }
    }
    // Nothing was found: the caller still gets a path, though no package was seen there.
    return candidate.string();
}

std::string AnalyzeLastLog(const std::string& logPath) {
    std::string log;
    if (!FindNewestLog(logPath, log)) return NoLogYetText(logPath);
    std::string problem;
    StartAnalyzer(FindToolDirectory(ExecutableDirectory()), log, problem);
    return problem;
}
