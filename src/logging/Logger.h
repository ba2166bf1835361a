#pragma once
// The process-wide debug log: one time-stamped text file per run, optionally echoed on stdout.
#include <fstream>
#include <mutex>
#include <string>

class Logger {
public:
    static Logger& Instance();

    // Opens (or keeps, when the full path is unchanged) the log file.
    void Init(const std::string& fileName, const std::string& directory, bool timestamped);

    // File and console.
    void Log(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
    // File only.
    void LogFile(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));

    // Closes the file; later lines go to the console only, until the next Init. Windows keeps an
    // open file from being deleted, so whoever removes the log directory closes it first.
    void Close();

    std::string Path() const;
    bool IsOpen() const;

    ~Logger();

private:
    Logger() = default;
    void Write(const char* message, bool toConsole);
    void WriteLocked(const char* message, bool toConsole);  // m_mutex held

    mutable std::mutex m_mutex;
    std::string m_path;
    std::ofstream m_file;
    bool m_writeFailed = false;  // the failure of the current file has been reported
};
