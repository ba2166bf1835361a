// "Analyze last log" on every platform: which log is the newest and where the analyzer lives.
#include "LauncherFixture.h"

#include "gui/LogAnalyzerLauncher.h"
#include "gui/LogsMenu.h"

#include <string>

namespace {

TEST_F(LauncherTest, NewestMatchingLogWins) {
    std::string found;
    EXPECT_FALSE(FindNewestLog("no_such_dir", found));
    fs::create_directories("logs");
    EXPECT_FALSE(FindNewestLog("logs", found));

    Touch("logs/rimtor_log_old.bin", 300);
    Touch("logs/rimtor_log_mid.csv", 200);
    Touch("logs/rimtor_log_new.BIN", 10);      // upper-case ending
    Touch("logs/x_rimtor_log_later.bin", 10);  // prefix not at the start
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
    // A build tree below the source tree and an installed prefix are found from anywhere.
    fs::create_directories(dir_ / "elsewhere");
    fs::current_path(dir_ / "elsewhere");
    EXPECT_EQ(FindToolDirectory((dir_ / "repo" / "build").string()), (dir_ / "repo" / "tools").string());
    EXPECT_EQ(FindToolDirectory((dir_ / "repo" / "build" / "sub").string()), (dir_ / "repo" / "tools").string());
    fs::create_directories(dir_ / "usr" / "bin");
    fs::create_directories(dir_ / "usr" / "share" / "rimtor" / "tools" / "rimtor_log_analyzer");
    EXPECT_EQ(FindToolDirectory((dir_ / "usr" / "bin").string()),
              (dir_ / "usr" / "share" / "rimtor" / "tools").string());
    // Nowhere: the place beside the executable is still named.
    fs::current_path(dir_);
    EXPECT_EQ(FindToolDirectory((dir_ / "nowhere").string()), (dir_ / "nowhere" / "tools").string());
}

TEST_F(LauncherTest, NoLogYetSaysWhereItLookedAndWhatToDo) {
    fs::create_directories("logs");
    Touch("logs/rimtor_debug_2026.log", 1);  // a debug log is not a telemetry log
    const std::string text = AnalyzeLastLog("logs");
    EXPECT_NE(text.find("No telemetry log yet in " + (dir_ / "logs").string()), std::string::npos) << text;
    EXPECT_NE(text.find("START LOGGING"), std::string::npos) << text;
    EXPECT_NE(AnalyzeLastLog("missing").find("No telemetry log yet"), std::string::npos);
}

// The bar's "no log yet" goes once a log exists, looked for at most once a second; another
// answer (nothing could be started) stays until clicked.
TEST_F(LauncherTest, NoLogYetIsWithdrawnOnceALogExists) {
    fs::create_directories("logs");
    LogsMenuNotice notice;
    notice.Show(AnalyzeLastLog("logs"), "logs");
    ASSERT_NE(notice.Text().find("No telemetry log yet"), std::string::npos);
    notice.Refresh(10.0);
    EXPECT_FALSE(notice.Text().empty()) << "still no log";
    Touch("logs/rimtor_log_2026-05-01_18-30-05_Porsche_Hypercar_LeMans.bin", 0);
    notice.Refresh(10.5);
    EXPECT_FALSE(notice.Text().empty()) << "looked less than a second ago";
    notice.Refresh(11.0);
    EXPECT_TRUE(notice.Text().empty()) << notice.Text();

    notice.Show("No terminal emulator found", "logs");
    notice.Refresh(20.0);
    EXPECT_EQ(notice.Text(), "No terminal emulator found");
    notice.Dismiss();
    EXPECT_TRUE(notice.Text().empty());
}

}  // namespace
