/*
 * Runs the process-wide Logger through Init, LogFile, Log and DrainDeferred, then reads the file
 * back to see what reached the disk. The tests share one instance, so the fixture closes it and
 * clears its directory around each of them. Lines from a normal thread go to the file directly,
 * while those from a deferred thread pass through a bounded queue first. Init is also pointed at a
 * directory that cannot be created, once with no log open and once with one open, since the
 * outcome differs.
 */
#include "logging/Logger.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        // The directory is only named here; Init creates it when it opens a log.
        dir = fs::temp_directory_path() / ("rimtor_logger_" + std::to_string(::getpid()));
        Logger::Instance().Close();
        fs::remove_all(dir);
    }
    void TearDown() override {
        // Closed before the removal, so the shared logger does not keep a deleted file open into
        // the next test.
        Logger::Instance().Close();
        fs::remove_all(dir);
    }
    fs::path dir;
};

}  // namespace

TEST_F(LoggerTest, TimestampedNameSameFileReinitAndLongLinesCut) {
    Logger& log = Logger::Instance();
    log.Init("rimtor_debug.log", dir.string(), true);
    ASSERT_TRUE(log.IsOpen());
    std::string path = log.Path();
    std::string name = fs::path(path).filename().string();
    // rimtor_debug_YYYY-MM-DD_HH-MM-SS.log
    EXPECT_EQ(name.rfind("rimtor_debug_", 0), 0u);
    // The time in the name varies, so only its length is compared with that of a sample name.
    EXPECT_EQ(name.size(), std::string("rimtor_debug_2026-05-01_18-30-05.log").size());
    EXPECT_EQ(name.substr(name.size() - 4), ".log");

    std::string longMessage(5000, 'x');
    log.LogFile("%s", longMessage.c_str());
    log.LogFile("after");

    // Re-init within the same second: the file stays open, no second "Initialized" line.
    log.Init("rimtor_debug.log", dir.string(), true);
    // The log is still open, so this also needs the lines to have reached the file without a
    // Close.
    std::string text = ReadTextFile(path);
    // If the clock moved to the next second between the two Init calls, the second file has
    // another name and these checks do not apply.
    if (log.Path() == path) {
        EXPECT_NE(text.find("Logger re-initialized to same file. Continuing..."), std::string::npos);
        size_t first = text.find("Logger Initialized. Version: 0.7.197");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Logger Initialized.", first + 1), std::string::npos);
    }
    EXPECT_NE(text.find("["), std::string::npos);
    // With the next check this pins the cut exactly: 2047 characters followed by a line end, and
    // no run of 2048.
    EXPECT_NE(text.find(std::string(2047, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(2048, 'x')), std::string::npos);
}

TEST_F(LoggerTest, NameWithoutDotGetsLogExtensionAndUncreatableDirLeavesFileClosed) {
    Logger& log = Logger::Instance();
    // A directory below a regular file can never be created.
    fs::create_directories(dir);
    std::ofstream(dir / "blocker") << "x";
    log.Init("rimtor_debug.log", (dir / "blocker" / "sub").string(), true);
    EXPECT_FALSE(log.IsOpen());
    testing::internal::CaptureStdout();
    log.Log("still on console");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("] [Log] still on console"), std::string::npos);

    // A failed Init must not stop a later one from opening a file.
    log.Init("plainname", dir.string(), true);
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(fs::path(log.Path()).extension().string(), ".log");
}

// A deferred thread's lines wait in the queue until a drain writes them, in order; beyond the
// queue's size they are dropped and counted, and the drop is reported once.
TEST_F(LoggerTest, DeferredLinesWaitForTheDrainAndAFullQueueDropsAndCounts) {
    Logger& log = Logger::Instance();
    log.Init("deferred.log", dir.string(), false);
    // The count belongs to the shared instance and may include earlier drops, so only the
    // difference is checked.
    const uint64_t droppedBefore = log.DroppedLines();
    const size_t lines = Logger::kQueueLines + 10;
    std::thread loop([&] {
        Logger::DeferThisThread();
        for (size_t i = 0; i < lines; ++i) log.LogFile("queued line %zu.", i);
    });
    // Joined before the file is read, so the lines are all queued or dropped by then and none can
    // arrive later.
    loop.join();
    const std::string before = ReadTextFile(log.Path());
    EXPECT_EQ(CountOf(before, "queued line"), 0u) << "the deferred thread wrote the file itself";
    EXPECT_EQ(log.DroppedLines() - droppedBefore, 10u);

    // Another thread writes at once, after what the loop queued before it: the file keeps the
    // order of events.
    log.LogFile("direct line.");
    // Nothing is left to drain, because the direct write has already put the queued lines into the
    // file ahead of its own.
    EXPECT_EQ(log.DrainDeferred(), 0u);
    const std::string after = ReadTextFile(log.Path());
    EXPECT_LT(after.find("queued line 255."), after.find("direct line."));
    EXPECT_EQ(CountOf(after, "queued line"), Logger::kQueueLines);
    EXPECT_NE(after.find("queued line 0."), std::string::npos);
    EXPECT_LT(after.find("queued line 0."), after.find("queued line 255."));
    EXPECT_EQ(after.find("queued line 256."), std::string::npos);
    EXPECT_EQ(CountOf(after, "[Log] 10 lines of the force loop were dropped"), 1u);
    EXPECT_EQ(log.DrainDeferred(), 0u);
    EXPECT_EQ(CountOf(ReadTextFile(log.Path()), "were dropped"), 1u);
}

TEST_F(LoggerTest, UnusableDirectoryKeepsTheOpenLogAndSaysWhy) {
    Logger& log = Logger::Instance();
    log.Init("rimtor_debug.log", dir.string(), true);
    ASSERT_TRUE(log.IsOpen());
    const std::string first = log.Path();
    // A regular file in the way, so the directory below it cannot be created.
    std::ofstream(dir / "blocker") << "x";

    // Unlike the earlier failed Init, a log is open here, so the logger stays on it instead of
    // ending up closed.
    log.Init("rimtor_debug.log", (dir / "blocker" / "sub").string(), true);
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Path(), first);
    log.LogFile("the rest of the run");
    const std::string text = ReadTextFile(first);
    const size_t said = text.find("[Logger] Cannot write the log to " + (dir / "blocker" / "sub").string());
    ASSERT_NE(said, std::string::npos) << text;
    // Searching from the message's position shows that the old path is named after the refused
    // one, and that the later line follows both.
    EXPECT_NE(text.find("; continuing in " + first, said), std::string::npos);
    EXPECT_NE(text.find("the rest of the run", said), std::string::npos);
}
