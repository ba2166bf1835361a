#pragma once
// The telemetry log: every force computation recorded as a TelemetryFrame into a file with a text
// header and LZ4 blocks. The force loop only posts requests ("start a log with this header",
// "stop") and copies frames into a bounded ring; the logger's one writer thread, alive as long as
// the logger, opens, writes and closes the files, so the loop never waits for the disk, a lock or
// a thread.
#include "base/WakeSignal.h"
#include "logging/TelemetryFrame.h"
#include "settings/Settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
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

// What a log start needs, in fixed buffers so the force loop can fill it without allocating
// (longer texts are cut).
struct LogStartRecord {
    char driver[32] = {};
    char vehicle[128] = {};
    char carClass[64] = {};
    char carBrand[64] = {};
    char track[128] = {};
    char appVersion[32] = {};
    char directory[260] = {};
    FfbSettings settings;

    static LogStartRecord From(const SessionInfo& info, const std::string& logDirectory);
    SessionInfo Session() const;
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

    // The program makes one with its other process-wide objects; tests and benchmarks make
    // their own. `now` drives the periodic flush. The writer thread starts here and ends with the logger.
    explicit TelemetryLogger(NowFn now = &Clock::now);
    ~TelemetryLogger();
    TelemetryLogger(const TelemetryLogger&) = delete;
    TelemetryLogger& operator=(const TelemetryLogger&) = delete;

    // ---- The force loop's side: never waits, never allocates, never touches a file. One
    // thread at a time asks and pushes (the loop; in tests, whoever drives the logger).
    //
    // A new log, unless one is running: frames pushed from now on belong to it, and the writer
    // opens its file. When the file cannot be opened the logger turns idle again by itself.
    void RequestStart(const LogStartRecord& start);
    // Ends the running log: later frames are ignored, the writer writes what was pushed before
    // and closes the file. Counters keep their values.
    void RequestStop();
    // Queues one frame (ignored when not logging; dropped and counted when the ring is full).
    void PushFrame(const TelemetryFrame& frame);

    // ---- Blocking forms, for tests, tools and the end of the program (never the force loop):
    // the request, then a wait until the writer has carried it out.
    void Start(const SessionInfo& info, const std::string& logDirectory);
    void Stop();
    // Until the writer has carried out every request made so far (any thread).
    void WaitForWriter();

    // The next pushed frame carries Marker = 1 (any thread).
    void RequestMarker() { m_markerPending.store(true); }

    // A log is running: requested and neither stopped nor ended on a failure. Its file name
    // appears once the writer has opened it.
    bool IsLogging() const { return m_acceptRun.load(std::memory_order_acquire) != 0; }
    size_t FrameCount() const { return static_cast<size_t>(m_frameCount.load()); }
    size_t BytesWritten() const { return static_cast<size_t>(m_bytesWritten.load()); }
    // Frames lost because the ring was full (the writer could not keep up) since the start.
    size_t FramesDropped() const { return static_cast<size_t>(m_framesDropped.load()); }
    // Frames of this run the writer has finished with (written or dropped, the flush decision
    // taken): what a reader waits on before looking at the file.
    size_t FramesHandled() const { return static_cast<size_t>(m_framesHandled.load()); }
    std::string FileName() const;
    // Why the last log stopped on its own (a write to the file failed), for the window; empty
    // when it did not. Cleared by the next start.
    std::string Failure() const;

    // How the last run ended when it ended on its own (IsLogging turned false without a stop),
    // for the force loop: readable without a lock or an allocation until its next RequestStart.
    // Busy: the writer had not yet taken the starts asked for before (it was stalled by the disk).
    enum class EndKind : uint32_t { None, OpenFailed, WriteFailed, Busy };
    EndKind LastEnd() const { return static_cast<EndKind>(m_lastEnd.load(std::memory_order_acquire)); }
    const char* LastEndFileName() const { return m_endFileName; }

    static constexpr size_t kRingFrames = 2048;  // about five seconds at 400 Hz

private:
    // A start carries its header; a stop is the accepted run changing (to none or a newer one).
    struct Command {
        uint32_t run = 0;
        LogStartRecord start;
    };
    static constexpr size_t kStartQueue = 8;
    struct Slot {
        uint32_t run = 0;
        TelemetryFrame frame;
    };

    void WriterLoop();
    bool TakeCommand();  // false: no start waiting
    std::string NameOfOpenRun() const;
    void OpenRun(const Command& command);
    // Writes the frames of the open run that are in the ring; false when the ring holds a frame
    // of a newer run whose request was not taken yet.
    bool DrainRing(bool final);
    void WriteBatch(std::vector<TelemetryFrame>& frames, bool final);
    void FinishRun();
    void EndRunOnFailure(EndKind kind);
    // Writes to the file; on a failure closes it, reports once and ends the run.
    bool WriteToFile(const char* data, size_t size);
    void Post();

    NowFn m_now;

    // Starts, loop -> writer, in order: single producer, single consumer.
    Command m_starts[kStartQueue];
    std::atomic<uint64_t> m_startHead{0};
    std::atomic<uint64_t> m_startTail{0};
    uint32_t m_lastRun = 0;                // the requester's own: ids grow, 0 is "none"
    std::atomic<uint32_t> m_acceptRun{0};  // the run frames are accepted for, 0: none
    uint32_t m_producerRun = 0;            // the producer's own: the run its count belongs to

    // Frames, loop -> writer: single producer, single consumer.
    std::unique_ptr<Slot[]> m_ring;
    std::atomic<uint64_t> m_ringHead{0};  // next slot the producer fills
    std::atomic<uint64_t> m_ringTail{0};  // next slot the writer reads
    WakeSignal m_wake;

    // The writer's own.
    std::ofstream m_file;         // unbuffered: every write is checked when it reaches the file
    std::vector<char> m_pending;  // compressed blocks not yet written
    std::vector<char> m_block;
    std::vector<TelemetryFrame> m_batch;
    size_t m_headerBytes = 0;
    uint32_t m_openRun = 0;   // the run whose file is open, 0: none
    uint32_t m_knownRun = 0;  // the newest run a taken command named
    Clock::time_point m_lastFlush;
    char m_endFileName[300] = {};

    mutable std::mutex m_textMutex;  // the file name and the failure text, for the window
    std::string m_fileName;
    std::string m_failure;
    uint32_t m_namedRun = 0;  // the run m_fileName belongs to

    std::mutex m_lifecycleMutex;  // the blocking forms, one at a time
    std::mutex m_doneMutex;
    std::condition_variable m_done;
    std::atomic<uint32_t> m_postedSequence{0};
    std::atomic<uint32_t> m_handledSequence{0};

    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_markerPending{false};
    std::atomic<uint32_t> m_lastEnd{0};
    std::atomic<uint64_t> m_frameCount{0};
    std::atomic<uint64_t> m_framesDropped{0};
    std::atomic<uint64_t> m_bytesWritten{0};
    std::atomic<uint64_t> m_framesHandled{0};
    std::thread m_writer;
};
