#pragma once
// Points the process-wide Logger at a fresh file for one test and reads back what was written.
#include "TextFiles.h"
#include "logging/LogSink.h"
#include "logging/Logger.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class LogCapture {
public:
    LogCapture() {
        dir_ = std::filesystem::temp_directory_path() / ("rimtor_logcap_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Switching files makes the second Init open capture.log afresh (truncated).
        Logger::Instance().Init("capture_other.log", dir_.string(), false);
        Logger::Instance().Init("capture.log", dir_.string(), false);
        path_ = Logger::Instance().Path();
    }
    ~LogCapture() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);  // the logger may still hold the file: harmless
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const { return ReadTextFile(path_); }
    size_t Count(const std::string& needle) const { return CountOf(Text(), needle); }
    // For a part that takes its log sink: its lines then land in this capture.
    ILogSink* Sink() { return &sink_; }

private:
    std::filesystem::path dir_;
    std::string path_;
    LoggerSink sink_;
};
