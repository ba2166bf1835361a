#include "core/AnalyzerConsole.h"

#include <string_view>

static_assert(std::string_view(kAnalyzeSnippet).find(kAnalyzeLogVariable) != std::string_view::npos,
              "the snippet reads the variable the launch sets");

ConsoleLaunch AnalyzerConsoleLaunch(const std::string& toolDir, const std::string& logPath) {
    ConsoleLaunch launch;
    // /d: no AutoRun commands from the registry; /v:off: "!" is plain text; "& pause" runs
    // whether or not python started, so its error stays readable.
    launch.interpreterArguments = std::string("/d /v:off /c python -c \"") + kAnalyzeSnippet + "\" & pause";
    launch.environment = {{"PYTHONPATH", toolDir}, {kAnalyzeLogVariable, logPath}};
    return launch;
}
