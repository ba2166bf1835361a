// The Python snippet the Windows analyzer console runs, under Debian's interpreter: it must hand
// the log path from the environment to the analyzer's command line unchanged, as
// "python -m rimtor_log_analyzer.cli analyze-full --open <path>" would. A stand-in package records it.
#include "core/AnalyzerConsole.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(AnalyzerConsole, TheSnippetRunsTheAnalyzersCliOnTheLoggedPath) {
    const fs::path dir = fs::temp_directory_path() / ("rimtor_snippet_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "rimtor_log_analyzer");
    std::ofstream(dir / "rimtor_log_analyzer" / "__init__.py");
    std::ofstream(dir / "rimtor_log_analyzer" / "cli.py")
        << "import os, sys\n"
           "if __name__ == '__main__':\n"
           "    with open(os.path.join(os.path.dirname(__file__), '..', 'args.txt'), 'w') as f:\n"
           "        f.write('\\n'.join(sys.argv[1:]))\n";

    const std::string logPath = "/tmp/logs/rimtor_log_Spa & Co 'x' \"q\" $HOME %PATH% !x! ^ (1).bin";
    const ConsoleLaunch launch = AnalyzerConsoleLaunch(dir.string(), logPath);
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
    setenv("RIMTOR_SNIPPET", kAnalyzeSnippet, 1);
    ASSERT_EQ(std::system("/usr/bin/python3 -B -c \"$RIMTOR_SNIPPET\""), 0);

    std::ifstream in(dir / "args.txt");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "analyze-full\n--open\n" + logPath);
    fs::remove_all(dir);
}

}  // namespace
