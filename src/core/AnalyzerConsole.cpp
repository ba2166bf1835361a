#include "core/AnalyzerConsole.h"

ConsoleLaunch AnalyzerConsoleLaunch(const std::string& toolDir, const std::string& logPath) {
    ConsoleLaunch launch;
    // /d: no AutoRun commands from the registry; /v:off: "!" is plain text; "& pause" runs
    // whether or not python started, so its error stays readable.
    launch.interpreterArguments = std::string("/d /v:off /c python -c \"") + kAnalyzeSnippet + "\" & pause";
    launch.environment = {{"PYTHONPATH", toolDir}, {kAnalyzeLogVariable, logPath}};
    return launch;
}
