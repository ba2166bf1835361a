#include "logging/TelemetryLogger.h"

#include "base/Clock.h"
#include "base/ThreadName.h"
#include "logging/Logger.h"
#include "settings/SettingTable.h"
#include "logging/TelemetryBlock.h"

#include <lz4.h>

#include <cerrno>
#include <cstring>
#include <array>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr size_t kReservedFrames = 400;  // one second at 400 Hz: the producer never allocates
constexpr size_t kWakeFrames = 200;      // about half a second per block
constexpr auto kFlushInterval = std::chrono::nanoseconds(4'999'999'999);
constexpr size_t kFileBufferBytes = 64 * 1024;  // blocks gather here between writes to the file

const char* OnOff(bool v) { return v ? "Enabled" : "Disabled"; }

constexpr std::size_t CountLogged() {
    std::size_t n = 0;
    for (const SettingDef& d : kSettingDefs)
        if (d.log_place > 0) ++n;
    return n;
}

// The settings of the header, in their line order.
constexpr auto kLogHeaderIndices = [] {
    std::array<std::size_t, CountLogged()> indices{};
    for (std::size_t n = 0; n < kSettingCount; ++n)
        if (kSettingDefs[n].log_place > 0) indices[static_cast<std::size_t>(kSettingDefs[n].log_place) - 1] = n;
    return indices;
}();

}  // namespace

std::string SanitizeLogNamePart(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        switch (c) {
            case ' ': case '/': case '\\': case ':': case '*':
            case '?': case '"': case '<': case '>': case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    return out;
}

std::string BuildTelemetryLogName(const SessionInfo& info, const std::string& logDirectory,
                                  const std::string& localStamp) {
    std::string name;
    if (!logDirectory.empty()) {
        name = logDirectory;
        char last = name.back();
        if (last != '/' && last != '\\') name += '/';
    }
    name += "rimtor_log_" + localStamp + "_" + SanitizeLogNamePart(info.carBrand) + "_" +
            SanitizeLogNamePart(info.carClass) + "_" + SanitizeLogNamePart(info.track) + ".bin";
    return name;
}

std::string UnusedLogName(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::exists(name, ec) && !ec) return name;
    const std::string stem = name.size() > 4 && name.ends_with(".bin") ? name.substr(0, name.size() - 4) : name;
    const std::string ext = name.substr(stem.size());
    for (int n = 2;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (!std::filesystem::exists(candidate, ec) && !ec) return candidate;
        if (n >= 100000) return candidate;  // opened without truncation anyway
    }
}

std::string BuildTelemetryLogHeader(const SessionInfo& info) {
    // Default stream formatting: 6 significant digits, 1.0 as "1".
    std::ostringstream h;
    const char* rule = "# ========================\n";
    h << "# RIMTOR Telemetry Log v1.2\n";
    h << "# App Version: " << info.appVersion << "\n";
    h << "# Compression: LZ4\n";
    h << rule << "# Session Info\n" << rule;
    h << "# Driver: " << info.driver << "\n";
    h << "# Vehicle: " << info.vehicle << "\n";
    h << "# Car Class: " << info.carClass << "\n";
    h << "# Car Brand: " << info.carBrand << "\n";
    h << "# Track: " << info.track << "\n";
    h << rule << "# FFB Settings\n" << rule;
    for (std::size_t index : kLogHeaderIndices) {
        const SettingDef& def = kSettingDefs[index];
        h << "# " << def.log_name << ": ";
        switch (def.type) {
        case SettingType::Float: h << info.settings.*def.f; break;
        case SettingType::Int: h << info.settings.*def.i; break;
        case SettingType::Bool: h << OnOff(info.settings.*def.b); break;
        }
        h << "\n";
    }
    h << rule;
    h << "# Fields: " << TelemetryFieldList() << "\n";
    h << "[DATA_START]\n";
    return h.str();
}

TelemetryLogger& TelemetryLogger::Instance() {
    static TelemetryLogger instance;
    return instance;
}

TelemetryLogger::TelemetryLogger(NowFn now) : m_now(now), m_lastFlush(now()) {
    m_pending.reserve(kFileBufferBytes);
}

TelemetryLogger::~TelemetryLogger() { Stop(); }

std::string TelemetryLogger::FileName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileName;
}

std::string TelemetryLogger::Failure() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

bool TelemetryLogger::WriteToFile(const char* data, size_t size, bool mutexHeld) {
    errno = 0;
    m_file.write(data, static_cast<std::streamsize>(size));
    m_file.flush();
    if (m_file.good()) return true;
    const int err = errno;
    // What reached the file stays there, cut at the failure; the analyzer reads it block by block.
    m_file.close();
    std::error_code ec;
    const auto onDisk = std::filesystem::file_size(m_fileName, ec);
    m_bytesWritten.store(!ec && onDisk > m_headerBytes ? onDisk - m_headerBytes : 0);
    const std::string why = err != 0 ? std::strerror(err) : "write error";
    const std::string text = "Telemetry log stopped: writing " + m_fileName + " failed (" + why + ")";
    Logger::Instance().Log("[Telemetry] %s. What was written before stays readable.", text.c_str());
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (!mutexHeld) lock.lock();
    m_failure = text;
    m_logging.store(false);
    m_queue.clear();
    return false;
}

void TelemetryLogger::Start(const SessionInfo& info, const std::string& logDirectory) {
    // Stop (from the user interface or at exit) may still be joining the previous writer: the new
    // file and writer wait for it instead of taking over a stream and thread still in use.
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_logging.load()) return;
    if (m_writer.joinable()) m_writer.join();  // a writer that ended on a write failure (it holds no lock then)

    m_queue.clear();
    m_queue.reserve(kReservedFrames);
    m_frameCount.store(0);
    m_bytesWritten.store(0);
    m_framesHandled.store(0);
    m_markerPending.store(false);

    if (!logDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(logDirectory, ec);  // a failure shows when opening
    }
    m_fileName = BuildTelemetryLogName(info, logDirectory, rclock::LocalTimeText("%Y-%m-%d_%H-%M-%S"));

    // A name already taken (several sessions started within one second) gets a suffix; the file
    // is never truncated, so an existing log can not be overwritten even by a racing process.
    m_fileName = UnusedLogName(m_fileName);
    m_failure.clear();
    m_file.clear();
    m_file.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: m_pending is the only buffer
    m_file.open(m_fileName, std::ios::out | std::ios::binary | std::ios::app);
    if (!m_file.is_open()) return;  // stays idle; the force loop tries again

    const std::string header = BuildTelemetryLogHeader(info);
    m_headerBytes = header.size();
    m_pending.clear();
    // The header reaches the disk at once, so a log that never gets a frame is still readable.
    if (!WriteToFile(header.data(), header.size(), true)) return;
    m_lastFlush = m_now();

    m_logging.store(true);
    try {
        m_writer = std::thread(&TelemetryLogger::WriterLoop, this);
    } catch (const std::system_error&) {
        // No thread to drain the queue: stay idle rather than collect frames nobody writes.
        m_logging.store(false);
        m_file.close();
    }
}

void TelemetryLogger::PushFrame(const TelemetryFrame& frame) {
    if (!m_logging.load(std::memory_order_relaxed)) return;

    TelemetryFrame copy = frame;
    if (m_markerPending.load(std::memory_order_relaxed) && m_markerPending.exchange(false))
        copy.Marker = 1;

    size_t queued;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_logging.load()) return;
        m_queue.push_back(copy);
        queued = m_queue.size();
        // Counted with the append, so after Stop the count equals the frames that reached the file.
        m_frameCount.fetch_add(1);
    }
    if (queued >= kWakeFrames) m_wake.notify_one();
}

void TelemetryLogger::Stop() {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_logging.load() && !m_writer.joinable()) return;
        m_logging.store(false);
    }
    // The queue mutex is released before the join so the writer can take it for its last pass.
    m_wake.notify_one();
    if (m_writer.joinable()) m_writer.join();  // its last pass writes every queued frame
    if (m_file.is_open()) m_file.close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void TelemetryLogger::WriterLoop() {
    NameThisThread("rimtor-tel-log");
    // The writer's own buffers: swapped with the queue, so both sides keep a reserved capacity.
    std::vector<TelemetryFrame> frames;
    frames.reserve(kReservedFrames);
    std::vector<char> block;
    block.reserve(kTelemetryBlockHeaderSize +
                  static_cast<size_t>(LZ4_compressBound(kReservedFrames * sizeof(TelemetryFrame))));

    // Blocks gather in m_pending and go to the file when it is full, every five seconds and at
    // the end; the byte counter grows only by what the file accepted.
    auto writePending = [this]() {
        if (m_pending.empty()) return true;
        const size_t n = m_pending.size();
        if (!WriteToFile(m_pending.data(), n, false)) return false;
        m_bytesWritten.fetch_add(n);
        m_pending.clear();
        return true;
    };

    for (;;) {
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (m_logging.load() && m_queue.empty()) m_wake.wait(lock);
            if (m_queue.empty()) ended = true;  // logging has ended and everything is taken
            else m_queue.swap(frames);
        }
        if (ended) {
            writePending();
            return;
        }

        if (EncodeTelemetryBlock(frames.data(), frames.size(), block)) {
            m_pending.insert(m_pending.end(), block.begin(), block.end());
        }
        // A failed compression drops this batch; the blocks around it stay readable.
        const size_t batch = frames.size();
        frames.clear();

        const Clock::time_point now = m_now();
        const bool due = now - m_lastFlush > kFlushInterval;
        if (due || m_pending.size() >= kFileBufferBytes) {
            if (!writePending()) return;
            if (due) m_lastFlush = now;
        }
        m_framesHandled.fetch_add(batch);
    }
}
