// "Analyze last log" on every platform: which log is the newest and where the analyzer lives.
#include "LauncherFixture.h"

#include "gui/LogAnalyzerLauncher.h"

#include <string>

namespace {

TEST_F(LauncherTest, NewestMatchingLogWins) {
    std::string found;
    EXPECT_FALSE(FindNewestLog("no_such_dir", found));
    fs::create_directories("logs");
    EXPECT_FALSE(FindNewestLog("logs", found));

    Touch("logs/rimtor_log_old.bin", 300);
    Touch("logs/rimtor_log_mid.csv", 200);
    Touch("logs/rimtor_log_new.BIN", 10);          // upper-case ending
    Touch("logs/x_rimtor_log_later.bin", 10);      // prefix not at the start
    Touch("logs/rimtor_log_.bin.txt", 10);
    fs::create_directories("logs/rimtor_log_dir.bin");  // a directory
    ASSERT_TRUE(FindNewestLog("logs", found));
    EXPECT_EQ(fs::path(found).filename(), "rimtor_log_mid.csv");

    Touch("logs/rimtor_log_newest.bin", 5);
    ASSERT_TRUE(FindNewestLog("logs", found));
    EXPECT_EQ(fs::path(found).filename(), "rimtor_log_newest.bin");

    // An empty log path searches the working directory.
    Touch("rimtor_log_here.bin", 1);
    ASSERT_TRUE(FindNewestLog("", found));
    EXPECT_EQ(fs::path(found).filename(), "rimtor_log_here.bin");
}

TEST_F(LauncherTest, ToolDirectoryBesideTheExecutableElseUpTheTree) {
    fs::create_directories("app/tools/rimtor_log_analyzer");
    fs::create_directories("repo/build/sub");
    fs::create_directories("repo/tools/rimtor_log_analyzer");
    const std::string app = (dir_ / "app").string();
    EXPECT_EQ(FindToolDirectory(app), (dir_ / "app" / "tools").string()) << "whatever the working directory";

    fs::current_path(dir_ / "repo" / "build" / "sub");
    EXPECT_EQ(FindToolDirectory((dir_ / "repo" / "build").string()), "../../tools");
    fs::current_path(dir_ / "repo" / "build");
    EXPECT_EQ(FindToolDirectory((dir_ / "repo" / "build").string()), "../tools");
    // Nowhere: the place beside the executable is still named.
    fs::current_path(dir_);
    EXPECT_EQ(FindToolDirectory((dir_ / "nowhere").string()), (dir_ / "nowhere" / "tools").string());
}

}  // namespace
