#pragma once
// The telemetry log: every force computation recorded as a TelemetryFrame into a file with a text
// header and LZ4 blocks. The force computation only copies a frame into a queue; a writer thread
// per logging run compresses and writes, so the force loop never waits for the disk.
#include "settings/Settings.h"
#include "logging/TelemetryFrame.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Written only into the log header.
struct SessionInfo {
    std::string driver;
    std::string vehicle;
    std::string carClass;
    std::string carBrand;
    std::string track;
    std::string appVersion;
    // The settings of the session; the header lists those whose row names a log line.
    FfbSettings settings;
};

// Replaces the characters that are unsafe in a file name (space / \ : * ? " < > |) by "_".
std::string SanitizeLogNamePart(const std::string& text);
// Full name of a new log: directory (may be empty) + "rimtor_log_" + stamp + "_" + brand + "_" +
// class + "_" + track + ".bin". `localStamp` is the local time as "%Y-%m-%d_%H-%M-%S".
std::string BuildTelemetryLogName(const SessionInfo& info, const std::string& logDirectory,
                                  const std::string& localStamp);
// `name` if no file has it, else the first free name with "_2", "_3", ... before ".bin".
std::string UnusedLogName(const std::string& name);
// The text header up to and including the "[DATA_START]" line.
std::string BuildTelemetryLogHeader(const SessionInfo& info);

class TelemetryLogger {
public:
    using Clock = std::chrono::steady_clock;
    using NowFn = Clock::time_point (*)();

    static TelemetryLogger& Instance();

    // Instances other than the process-wide one exist for tests and benchmarks; `now` drives
    // the periodic flush.
    explicit TelemetryLogger(NowFn now = &Clock::now);
    ~TelemetryLogger();
    TelemetryLogger(const TelemetryLogger&) = delete;
    TelemetryLogger& operator=(const TelemetryLogger&) = delete;

    // Opens a new file and starts the writer, unless logging already. When the file cannot be
    // opened the logger stays idle; the caller may try again.
    void Start(const SessionInfo& info, const std::string& logDirectory);
    // Ends logging, writes every queued frame, closes the file. Counters keep their values.
    void Stop();
    // Queues one frame (ignored when not logging).
    void PushFrame(const TelemetryFrame& frame);
    // The next pushed frame carries Marker = 1.
    void RequestMarker() { m_markerPending.store(true); }

    bool IsLogging() const { return m_logging.load(); }
    size_t FrameCount() const { return static_cast<size_t>(m_frameCount.load()); }
    size_t BytesWritten() const { return static_cast<size_t>(m_bytesWritten.load()); }
    // Frames of this run the writer has finished with (written or dropped, the flush decision
    // taken): what a reader waits on before looking at the file.
    size_t FramesHandled() const { return static_cast<size_t>(m_framesHandled.load()); }
    std::string FileName() const;
    // Why the last log stopped on its own (a write to the file failed), for the window; empty
    // when it did not. Cleared by the next Start.
    std::string Failure() const;

private:
    void WriterLoop();
    // Writes to the file; on a failure closes it, reports once and ends logging.
    bool WriteToFile(const char* data, size_t size, bool mutexHeld);

    NowFn m_now;
    std::ofstream m_file;  // unbuffered: every write is checked when it reaches the file
    // Compressed blocks not yet written: the same buffer size on every system, written out when
    // full, every five seconds and at the end. Used by the writer thread (and Start before it).
    std::vector<char> m_pending;
    size_t m_headerBytes = 0;
    std::string m_fileName;
    std::string m_failure;          // guarded by m_mutex
    std::vector<TelemetryFrame> m_queue;
    mutable std::mutex m_mutex;
    std::mutex m_lifecycleMutex;  // serialises Start and Stop as a whole, join included
    std::condition_variable m_wake;
    std::thread m_writer;
    std::atomic<bool> m_logging{false};
    std::atomic<bool> m_markerPending{false};
    std::atomic<uint64_t> m_frameCount{0};
    std::atomic<uint64_t> m_bytesWritten{0};
    std::atomic<uint64_t> m_framesHandled{0};
    Clock::time_point m_lastFlush;
};
