#include "gui/AnalyzerCommand.h"
#include "gui/LogAnalyzerLauncher.h"
#include "gui/ProcessSpawn.h"
#include "logging/Logger.h"

namespace {

// Debian's interpreter, which has the analyzer's numpy, matplotlib and lz4.
constexpr const char* kPython = "/usr/bin/python3";

// Runs the analyzer as "python3 -m rimtor_log_analyzer.cli analyze-full --open LOG" (the report
// is shown when written) and keeps the window open afterwards, whatever the tool's exit status. The log path arrives as
// sys.argv[1].
constexpr const char* kRunAndWait =
    "import subprocess, sys\n"
    "try:\n"
    "    subprocess.call([sys.executable, '-m', 'rimtor_log_analyzer.cli', 'analyze-full', '--open', sys.argv[1]])\n"
    "except BaseException as e:\n"
    "    print('Could not run the log analyzer:', e)\n"
    "try:\n"
    "    input('\\nPress Enter to close this window...')\n"
    "except BaseException:\n"
    "    pass\n";

}  // namespace

std::vector<std::string> AnalyzerCommand(const std::string& toolDir, const std::string& logPath) {
    // env sets the variable without a shell; the whole "PYTHONPATH=..." is one argument.
    return {"/usr/bin/env", "PYTHONPATH=" + toolDir, kPython, "-c", kRunAndWait, logPath};
}

std::vector<std::string> TerminalCommand(const std::vector<std::string>& command) {
    struct Terminal {
        const char* program;
        const char* runOption;  // everything after it is the program to run and its arguments
    };
    static constexpr Terminal kTerminals[] = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xfce4-terminal", "-x"},
        {"mate-terminal", "-x"},       {"lxterminal", "-e"},     {"xterm", "-e"},
    };
    for (const Terminal& t : kTerminals) {
        const std::string exe = FindProgram(t.program);
        if (exe.empty()) continue;
        std::vector<std::string> argv{exe, t.runOption};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }
    return {};
}

bool StartAnalyzer(const std::string& toolDir, const std::string& logPath, std::string& problem) {
    const std::vector<std::string> argv = TerminalCommand(AnalyzerCommand(toolDir, logPath));
    if (argv.empty()) {
        problem = "No terminal emulator found (install xterm or x-terminal-emulator) to run the log analyzer.";
        Logger::Instance().Log("[GUI] %s", problem.c_str());
        return false;
    }
    if (!SpawnDetached(argv)) {
        problem = "Could not start the terminal for the log analyzer.";
        Logger::Instance().Log("[GUI] Could not start %s for the log analyzer.", argv[0].c_str());
        return false;
    }
    problem.clear();
    return true;
}
