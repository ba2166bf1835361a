/*
 * Formats printf-style lines in 512 bytes, cutting longer text to 511 characters, and hands them
 * to a sink.
 */
#include "logging/LogSink.h"

#include "logging/Logger.h"

#include <cstdarg>
#include <cstdio>

void LogTo(ILogSink& sink, bool toConsole, const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    sink.Line(toConsole, buf);
}

void LogTo(ILogSink* sink, bool toConsole, const char* fmt, ...) {
    if (!sink) return;
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    sink->Line(toConsole, buf);
}

void LoggerSink::Line(bool toConsole, const char* text) {
    // The finished text is passed as an argument to "%s", so a percent sign in it is not read as a
    // format again.
    if (toConsole) {
        Logger::Instance().Log("%s", text);
    } else {
        Logger::Instance().LogFile("%s", text);
    }
}
