#pragma once
// The log analyzer started through the Windows command interpreter, in a console window of its
// own. The tool directory and the log path never pass through the interpreter's parser: they go
// into the new console's environment, and a fixed Python snippet hands the log path on to the
// analyzer as its one argument. No character of either path ("&", "^", "%", "!", quotes) can
// then run anything else or be changed on the way, whatever the interpreter's escaping rules.
#include <string>
#include <utility>
#include <vector>

// Environment variable that carries the log path to the snippet.
inline constexpr const char* kAnalyzeLogVariable = "RIMTOR_ANALYZE_LOG";

// Python code equal to "python -m rimtor_log_analyzer.cli analyze-full --open <log path>" (the
// report is shown with the shell's default handler when written), with the log
// path read from kAnalyzeLogVariable. It holds no character the interpreter treats specially
// inside double quotes.
inline constexpr const char* kAnalyzeSnippet =
    "import os, runpy, sys; "
    "sys.argv = ['rimtor_log_analyzer.cli', 'analyze-full', '--open', os.environ['RIMTOR_ANALYZE_LOG']]; "
    "runpy.run_module('rimtor_log_analyzer.cli', run_name='__main__', alter_sys=True)";

struct ConsoleLaunch {
    // Arguments of the command interpreter (after its program name).
    std::string interpreterArguments;
    // Set in the new console, over the inherited values of the same names.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The console that runs the analyzer on `logPath` with PYTHONPATH = `toolDir` (both narrow text
// in the system code page) and then waits for a key, whatever the analyzer's exit status.
ConsoleLaunch AnalyzerConsoleLaunch(const std::string& toolDir, const std::string& logPath);

// Windows: starts the system's command interpreter with `launch` in a new console window and
// returns as soon as it is started. False, with the reason in `problem`, when it could not be.
bool StartInNewConsole(const ConsoleLaunch& launch, std::string& problem);
