#include "logging/TelemetryLogger.h"

#include "core/Clock.h"
#include "ffb/SettingTable.h"
#include "logging/TelemetryBlock.h"

#include <lz4.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr size_t kReservedFrames = 400;  // one second at 400 Hz: the producer never allocates
constexpr size_t kWakeFrames = 200;      // about half a second per block
constexpr auto kFlushInterval = std::chrono::nanoseconds(4'999'999'999);
constexpr size_t kFileBufferBytes = 64 * 1024;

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

TelemetryLogger::TelemetryLogger(NowFn now)
    : m_now(now), m_fileBuffer(kFileBufferBytes), m_lastFlush(now()) {}

TelemetryLogger::~TelemetryLogger() { Stop(); }

std::string TelemetryLogger::FileName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileName;
}

void TelemetryLogger::Start(const SessionInfo& info, const std::string& logDirectory) {
    // Stop (from the user interface or at exit) may still be joining the previous writer: the new
    // file and writer wait for it instead of taking over a stream and thread still in use.
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_logging.load()) return;

    m_queue.clear();
    m_queue.reserve(kReservedFrames);
    m_frameCount.store(0);
    m_bytesWritten.store(0);
    m_markerPending.store(false);

    if (!logDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(logDirectory, ec);  // a failure shows when opening
    }
    m_fileName = BuildTelemetryLogName(info, logDirectory, rclock::LocalTimeText("%Y-%m-%d_%H-%M-%S"));

    m_file.clear();
    m_file.rdbuf()->pubsetbuf(m_fileBuffer.data(), static_cast<std::streamsize>(m_fileBuffer.size()));
    m_file.open(m_fileName, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_file.is_open()) return;  // stays idle; the force loop tries again

    const std::string header = BuildTelemetryLogHeader(info);
    m_file.write(header.data(), static_cast<std::streamsize>(header.size()));
    // The header reaches the disk at once, so a log that never gets a frame is still readable.
    m_file.flush();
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
        if (!m_logging.load()) return;
        m_logging.store(false);
    }
    // The queue mutex is released before the join so the writer can take it for its last pass.
    m_wake.notify_one();
    if (m_writer.joinable()) m_writer.join();  // its last pass writes every queued frame
    m_file.close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void TelemetryLogger::WriterLoop() {
    // The writer's own buffers: swapped with the queue, so both sides keep a reserved capacity.
    std::vector<TelemetryFrame> frames;
    frames.reserve(kReservedFrames);
    std::vector<char> block;
    block.reserve(kTelemetryBlockHeaderSize +
                  static_cast<size_t>(LZ4_compressBound(kReservedFrames * sizeof(TelemetryFrame))));

    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (m_logging.load() && m_queue.empty()) m_wake.wait(lock);
            if (m_queue.empty()) return;  // logging has ended and everything is written
            m_queue.swap(frames);
        }

        if (m_compress && EncodeTelemetryBlock(frames.data(), frames.size(), block)) {
            m_file.write(block.data(), static_cast<std::streamsize>(block.size()));
            m_bytesWritten.fetch_add(block.size());
        }
        // A failed compression drops this batch; the blocks around it stay readable.
        frames.clear();

        const Clock::time_point now = m_now();
        if (now - m_lastFlush > kFlushInterval) {
            m_file.flush();
            m_lastFlush = now;
        }
    }
}
