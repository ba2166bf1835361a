#pragma once
// The services a test engine gets unless it binds its own: its lines go to the process-wide
// debug log, which the tests read back (LogCapture, engine_fixture's LogReader). Nothing else
// is bound: no REST answers, no static-load table, no telemetry log.
#include "ffb/EngineServices.h"
#include "logging/LogSink.h"

inline EngineServices LoggedEngineServices() {
    static LoggerSink sink;
    EngineServices services;
    services.log = &sink;
    return services;
}
