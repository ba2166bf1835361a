#include "logging/Logger.h"

#include "core/Version.h"

#include "core/Clock.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

constexpr size_t kMessageBuffer = 2048;  // longer messages are cut to 2047 characters

thread_local bool t_deferred = false;

std::string LocalTime(const char* format) { return rclock::LocalTimeText(format); }

}  // namespace

Logger& Logger::Instance() {
    static Logger instance;
    return instance;
}

void Logger::Init(const std::string& fileName, const std::string& directory, bool timestamped) {
    std::string name = fileName;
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
    if (!directory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);  // a failure shows as an unopened file
        fullPath = (std::filesystem::path(directory) / name).string();
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.is_open() && m_path == fullPath) {
        std::string line = "Logger re-initialized to same file. Continuing...";
        std::string stamp = LocalTime("%H:%M:%S");
        m_file << "[" << stamp << "] " << line << "\n" << std::flush;
        std::cout << "[" << stamp << "] [Log] " << line << "\n" << std::flush;
        return;
    }
    if (m_file.is_open()) m_file.close();
    m_path = fullPath;
    m_file.clear();
    m_file.open(fullPath, timestamped ? (std::ios::out | std::ios::app) : (std::ios::out | std::ios::trunc));
    if (m_file.is_open()) {
        std::string line = std::string("Logger Initialized. Version: ") + kAppVersion;
        std::string stamp = LocalTime("%H:%M:%S");
        m_file << "[" << stamp << "] " << line << "\n" << std::flush;
        std::cout << "[" << stamp << "] [Log] " << line << "\n" << std::flush;
    }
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

void Logger::Emit(const char* message, bool toConsole) {
    if (!t_deferred) {
        // Lines the loop queued before this one go first, so the file keeps the order of events.
        DrainDeferred();
        Write(message, toConsole);
        return;
    }
    const uint64_t head = m_queueHead.load(std::memory_order_relaxed);
    if (head - m_queueTail.load(std::memory_order_acquire) >= kQueueLines) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    QueuedLine& slot = m_queue[head % kQueueLines];
    slot.toConsole = toConsole;
    std::snprintf(slot.text, sizeof(slot.text), "%s", message);
    m_queueHead.store(head + 1, std::memory_order_release);
}

size_t Logger::DrainDeferred() {
    std::lock_guard<std::mutex> drain(m_drainMutex);
    size_t written = 0;
    uint64_t tail = m_queueTail.load(std::memory_order_relaxed);
    const uint64_t head = m_queueHead.load(std::memory_order_acquire);
    for (; tail != head; ++tail, ++written) {
        const QueuedLine& slot = m_queue[tail % kQueueLines];
        Write(slot.text, slot.toConsole);
        m_queueTail.store(tail + 1, std::memory_order_release);
    }
    const uint64_t dropped = m_dropped.load(std::memory_order_relaxed);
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
    std::string stamp = LocalTime("%H:%M:%S");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.is_open()) m_file << "[" << stamp << "] " << message << "\n" << std::flush;
    if (toConsole) std::cout << "[" << stamp << "] [Log] " << message << "\n" << std::flush;
}

std::string Logger::Path() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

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
        m_file << "Logger Shutdown.\n";
        m_file.close();
    }
}
