// Debug logs are pruned to the newest ones; telemetry logs and anything else are never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logging/LogRotation.h"
#include "support/TempCwd.h"

namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted here and the expected list is
// sorted too before the two are compared.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// rimtor_debug_<n>.log written n minutes after a fixed base time.
std::string DebugLog(int n) {
    char name[64];
    // The zero-padded number makes name order agree with age order: 7 gives 18-07, which sorts
    // before 18-24.
    std::snprintf(name, sizeof name, "rimtor_debug_2026-05-01_18-%02d-00.log", n);
    return name;
}

void Touch(const fs::path& path, int minutes) {
    std::ofstream(path) << "x\n";
    // Static, so the base is taken once and later calls share it. Starting a day back keeps
    // offsets of up to 24 minutes in the past.
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Must follow the write: the temporary stream is already closed here, so its output cannot
    // replace the time set now.
    fs::last_write_time(path, base + std::chrono::minutes(minutes));
}

TEST(LogRotation, KeepsTheNewestDebugLogsAndNothingElseIsRemoved) {
    struct Case {
        const char* name;
        int current;  // which debug log is this run's (it may look old after a clock change)
        std::vector<int> kept;
    };
    std::vector<int> newest20;
    for (int n = 5; n < 25; ++n) newest20.push_back(n);
    // The current log takes one of the 20 places, so log 2 plus 6 to 24 stay and log 5 goes
    // instead.
    std::vector<int> currentOld{2};
    for (int n = 6; n < 25; ++n) currentOld.push_back(n);
    const Case cases[] = {
        {"this run's log is the newest", 24, newest20},
        {"this run's log looks old", 2, currentOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Touch gets bare file names, so they land in the working directory, which has to be the
        // one pruned and listed below.
        TempCwd dir;
        for (int n = 0; n < 25; ++n) Touch(DebugLog(n), n);
        // Older than every debug log, and not debug logs.
        const std::vector<std::string> others = {"rimtor_log_2026-05-01_Porsche_Hypercar_LeMans.bin",
                                                 "rimtor_log_2026-05-01_old.csv", "rimtor_debug.log",
                                                 "rimtor_debug_notes.txt", "my_rimtor_debug_1.log"};
        for (const std::string& o : others) Touch(o, -100);
        // A directory named like a debug log. It has to survive without taking a place: were it
        // counted, six logs would go, not five.
        fs::create_directory("rimtor_debug_dir.log");

        // 25 logs less the 20 kept leaves 5 removed in both cases.
        EXPECT_EQ(PruneDebugLogs(dir.Dir().string(), kDebugLogsKept, DebugLog(c.current)), 5u);

        std::vector<std::string> expected = others;
        expected.push_back("rimtor_debug_dir.log");
        for (int n : c.kept) expected.push_back(DebugLog(n));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(dir.Dir()), expected);
    }
}

TEST(LogRotation, FewerThanKeptAndMissingDirectoryRemoveNothing) {
    TempCwd dir;
    for (int n = 0; n < 3; ++n) Touch(DebugLog(n), n);
    EXPECT_EQ(PruneDebugLogs(dir.Dir().string(), kDebugLogsKept, DebugLog(2)), 0u);
    EXPECT_EQ(Names(dir.Dir()).size(), 3u);
    // A missing directory gives 0 and must not throw.
    EXPECT_EQ(PruneDebugLogs((dir.Dir() / "missing").string(), kDebugLogsKept, ""), 0u);
}

}  // namespace
