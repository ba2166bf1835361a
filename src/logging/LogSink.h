#pragma once
// Where a component's debug-log lines go, so that it need not know the process-wide Logger.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    // `toConsole`: the line is echoed on the console too (Logger::Log), else file only (LogFile).
    virtual void Line(bool toConsole, const char* text) = 0;
};

// Formats into a stack buffer (no allocation) and hands the line to `sink`.
void LogTo(ILogSink& sink, bool toConsole, const char* fmt, ...) __attribute__((format(gnu_printf, 3, 4)));
// The same for a part whose sink may be left out (a module driven alone by its test): without
// one the line is dropped, unformatted.
void LogTo(ILogSink* sink, bool toConsole, const char* fmt, ...) __attribute__((format(gnu_printf, 3, 4)));

// Writes straight to the process-wide Logger.
class LoggerSink final : public ILogSink {
public:
    void Line(bool toConsole, const char* text) override;
};
