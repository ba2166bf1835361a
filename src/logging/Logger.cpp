/*
 * Writes time-stamped lines to a file and, on request, to the console. An ordinary thread formats
 * its line, drains the queue and writes under m_mutex. A thread that called DeferThisThread puts
 * its line into a fixed ring and posts m_deferredPosted instead, leaving the file to whichever
 * thread drains next. m_drainMutex admits one consumer at a time and is taken before m_mutex. The
 * ring's head is advanced without a lock, so only one thread may defer.
 */
#include "logging/Logger.h"

#include "base/Version.h"

#include "base/Clock.h"
#include "base/PrintableText.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

constexpr size_t kMessageBuffer = 2048;  // longer messages are cut to 2047 characters

// Per thread, so Emit can choose between queueing and writing without any shared state.
thread_local bool t_deferred = false;

std::string LocalTime(const char* format) { return rclock::LocalTimeText(format); }

}  // namespace

Logger& Logger::Instance() {
    static Logger instance;
    return instance;
}

void Logger::Init(const std::string& fileName, const std::string& directory, bool timestamped) {
    std::string name = fileName;
    // The stamp goes in before the last dot: "a.b.log" becomes "a.b_<time>.log", and a name
    // without a dot gets ".log".
    if (timestamped) {
        std::string stem = fileName;
        std::string ext = ".log";
        size_t dot = fileName.rfind('.');
        if (dot != std::string::npos) {
            stem = fileName.substr(0, dot);
            ext = fileName.substr(dot);
        }
        name = stem + "_" + LocalTime("%Y-%m-%d_%H-%M-%S") + ext;
    }
    std::string fullPath = name;
    std::string dirProblem;
    if (!directory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        // Kept only to explain a failure later; whether the file opens is what decides.
        if (ec) dirProblem = ec.message();
        fullPath = (std::filesystem::path(directory) / name).string();
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // Opening the same file again could truncate it. The path alone is not enough to tell, as
    // m_path is also set when an open failed.
    if (m_file.is_open() && m_path == fullPath) {
        WriteLocked("Logger re-initialized to same file. Continuing...", true);
        return;
    }
    // The new file is opened before the old one is closed: an unusable directory must not cost
    // the rest of the run's log.
    std::ofstream next;
    // Cleared so that an older error is not reported as the reason for this one.
    errno = 0;
    // A stamped file is appended to, which spares its lines if the same second's name comes up
    // twice; a fixed name starts empty.
    next.open(fullPath, timestamped ? (std::ios::out | std::ios::app) : (std::ios::out | std::ios::trunc));
    if (!next.is_open()) {
        if (!m_file.is_open()) {
            m_path = fullPath;  // nothing to keep: the file sink stays inactive
            return;
        }
        const std::string why = !dirProblem.empty() ? dirProblem
                                : errno != 0        ? std::strerror(errno)
                                                    : "cannot be opened";
        const std::string line = "[Logger] Cannot write the log to " + fullPath + " (" + why + "); continuing in " +
                                 m_path;
        // WriteLocked and not Write, because m_mutex is already held here and locking it again
        // would deadlock.
        WriteLocked(line.c_str(), true);
        return;
    }
    if (m_file.is_open()) m_file.close();
    m_file = std::move(next);
    m_path = fullPath;
    m_writeFailed = false;
    WriteLocked((std::string("Logger Initialized. Version: ") + kAppVersion).c_str(), true);
}

void Logger::Log(const char* fmt, ...) {
    char buf[kMessageBuffer];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    Emit(buf, true);
}

void Logger::LogFile(const char* fmt, ...) {
    char buf[kMessageBuffer];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    Emit(buf, false);
}

void Logger::DeferThisThread() { t_deferred = true; }

// Every line is made printable here, so that no name or file text that reached a message can put
// control characters (terminal escapes, line breaks) into the file or the console.
void Logger::Emit(const char* message, bool toConsole) {
    if (!t_deferred) {
        char line[kMessageBuffer];
        PrintableInto(message, line, sizeof line);
        // Lines the loop queued before this one go first, so the file keeps the order of events.
        DrainDeferred();
        Write(line, toConsole);
        return;
    }
    const uint64_t head = m_queueHead.load(std::memory_order_relaxed);
    // A full queue drops the new line and keeps the older ones. The post still wakes the drain,
    // which then reports the loss.
    if (head - m_queueTail.load(std::memory_order_acquire) >= kQueueLines) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        m_deferredPosted.Post();
        return;
    }
    QueuedLine& slot = m_queue[head % kQueueLines];
    slot.toConsole = toConsole;
    PrintableInto(message, slot.text, sizeof(slot.text));
    // Published only once the slot is filled; the release pairs with the acquire in DrainDeferred.
    m_queueHead.store(head + 1, std::memory_order_release);
    m_deferredPosted.Post();
}

size_t Logger::DrainDeferred() {
    std::lock_guard<std::mutex> drain(m_drainMutex);
    size_t written = 0;
    uint64_t tail = m_queueTail.load(std::memory_order_relaxed);
    // Read once, so a drain ends at the lines queued by now even if the producer keeps adding
    // more.
    const uint64_t head = m_queueHead.load(std::memory_order_acquire);
    for (; tail != head; ++tail, ++written) {
        const QueuedLine& slot = m_queue[tail % kQueueLines];
        Write(slot.text, slot.toConsole);
        // Released line by line, after the write: from here on the producer may reuse the slot.
        m_queueTail.store(tail + 1, std::memory_order_release);
    }
    const uint64_t dropped = m_dropped.load(std::memory_order_relaxed);
    // m_dropped is a running total, so the difference is reported: 7 dropped with 5 already
    // reported gives 2. m_droppedReported is guarded by m_drainMutex.
    if (dropped != m_droppedReported) {
        char line[128];
        std::snprintf(line, sizeof(line), "[Log] %llu lines of the force loop were dropped: its log queue was full.",
                      static_cast<unsigned long long>(dropped - m_droppedReported));
        Write(line, false);
        m_droppedReported = dropped;
    }
    return written;
}

void Logger::Write(const char* message, bool toConsole) {
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteLocked(message, toConsole);
}

// The caller must hold m_mutex, which guards the stream, m_path and m_writeFailed, and also keeps
// console lines whole.
void Logger::WriteLocked(const char* message, bool toConsole) {
    const std::string stamp = LocalTime("%H:%M:%S");
    if (m_file.is_open()) {
        errno = 0;
        m_file << "[" << stamp << "] " << message << "\n" << std::flush;
        if (!m_file) {
            // Said once per file, on stderr since the log itself cannot take it; later lines
            // are still tried, so the log resumes when the disk has room again.
            if (!m_writeFailed) {
                m_writeFailed = true;
                std::fprintf(stderr, "[%s] [Log] Writing the debug log %s failed (%s); lines are being lost.\n",
                             stamp.c_str(), m_path.c_str(), errno != 0 ? std::strerror(errno) : "write error");
                std::fflush(stderr);
            }
            // Without this the stream would stay in its failed state and refuse each later line.
            m_file.clear();
        }
    }
    if (toConsole) std::cout << "[" << stamp << "] [Log] " << message << "\n" << std::flush;
}

std::string Logger::Path() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

// Lines logged after this still reach the console if they ask for it, until Init opens a file
// again.
void Logger::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.is_open()) m_file.close();
    m_path.clear();
}

bool Logger::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.is_open();
}

Logger::~Logger() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.is_open()) {
        // Goes straight to the stream, so this last line carries no time stamp.
        m_file << "Logger Shutdown.\n";
        m_file.close();
    }
}
