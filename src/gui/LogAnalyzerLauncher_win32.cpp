/*
 * Starts the analyzer in a console of its own and logs the text in `problem` on failure.
 */
#include "gui/LogAnalyzerLauncher.h"

#include "core/AnalyzerConsole.h"
#include "logging/Logger.h"

bool StartAnalyzer(const std::string& toolDir, const std::string& logPath, std::string& problem) {
    if (StartInNewConsole(AnalyzerConsoleLaunch(toolDir, logPath), problem)) return true;
    Logger::Instance().Log("[GUI] %s", problem.c_str());
    return false;
}
