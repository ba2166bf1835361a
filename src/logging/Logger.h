#pragma once
// The process-wide debug log: one time-stamped text file per run, optionally echoed on stdout.
//
// A real-time thread (the force loop) never writes the file itself: after DeferThisThread its
// lines go into a bounded queue that another thread empties with DrainDeferred (LogDrainThread,
// which sleeps until a line is queued). A full queue drops the line and counts it; the thread
// never waits.
#include "base/WakeSignal.h"

#include <array>
#include <atomic>
#include <cstdint>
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

    // Lines of the calling thread go to the queue from now on. One thread at a time may do so.
    static void DeferThisThread();
    // Writes the queued lines, oldest first, and reports lines dropped since the last drain.
    // Returns the number written. Any thread but the deferred one may call it.
    size_t DrainDeferred();
    uint64_t DroppedLines() const { return m_dropped.load(); }
    // Sleeps until the deferred thread queued a line (or dropped one) since the last return, or
    // WakeDrain was called. For the one drain thread.
    void WaitForDeferred() { m_deferredPosted.Wait(); }
    void WakeDrain() { m_deferredPosted.Post(); }

    static constexpr size_t kQueueLines = 256;
    static constexpr size_t kQueueLineBytes = 512;  // longer queued lines are cut

    std::string Path() const;
    bool IsOpen() const;

    ~Logger();

private:
    Logger() = default;
    void Write(const char* message, bool toConsole);
    void Emit(const char* message, bool toConsole);

    struct QueuedLine {
        bool toConsole = false;
        char text[kQueueLineBytes] = {};
    };
    // Single producer (the deferred thread), single consumer (the drain).
    std::array<QueuedLine, kQueueLines> m_queue;
    std::atomic<uint64_t> m_queueHead{0};  // next slot the producer fills
    std::atomic<uint64_t> m_queueTail{0};  // next slot the consumer reads
    std::atomic<uint64_t> m_dropped{0};
    WakeSignal m_deferredPosted;  // the producer posts, never waits
    std::mutex m_drainMutex;      // the consumers' only: the producer never takes it
    uint64_t m_droppedReported = 0;

    void WriteLocked(const char* message, bool toConsole);  // m_mutex held

    mutable std::mutex m_mutex;
    std::string m_path;
    std::ofstream m_file;
    bool m_writeFailed = false;  // the failure of the current file has been reported
};
