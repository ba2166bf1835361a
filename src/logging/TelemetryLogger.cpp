#include "logging/TelemetryLogger.h"

#include "base/Clock.h"
#include "base/ThreadName.h"
#include "logging/Logger.h"
#include "logging/TelemetryBlock.h"
#include "settings/SettingTable.h"

#include <lz4.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr size_t kBatchFrames = 400;  // at most one second at 400 Hz per block
constexpr size_t kWakeFrames = 200;   // about half a second per block
constexpr auto kFlushInterval = std::chrono::nanoseconds(4'999'999'999);
constexpr size_t kFileBufferBytes = 64 * 1024;  // blocks gather here between writes to the file

template <size_t N>
void CopyText(char (&dst)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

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
            case ' ':
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|': c = '_'; break;
            default: break;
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

LogStartRecord LogStartRecord::From(const SessionInfo& info, const std::string& logDirectory) {
    LogStartRecord r;
    CopyText(r.driver, info.driver);
    CopyText(r.vehicle, info.vehicle);
    CopyText(r.carClass, info.carClass);
    CopyText(r.carBrand, info.carBrand);
    CopyText(r.track, info.track);
    CopyText(r.appVersion, info.appVersion);
    CopyText(r.directory, logDirectory);
    r.settings = info.settings;
    return r;
}

SessionInfo LogStartRecord::Session() const {
    SessionInfo info;
    info.driver = driver;
    info.vehicle = vehicle;
    info.carClass = carClass;
    info.carBrand = carBrand;
    info.track = track;
    info.appVersion = appVersion;
    info.settings = settings;
    return info;
}

TelemetryLogger::TelemetryLogger(NowFn now)
    : m_now(now), m_ring(std::make_unique<Slot[]>(kRingFrames)), m_lastFlush(now()) {
    // The writer reports to the debug log up to its last run: the Logger must outlive this one.
    Logger::Instance();
    m_pending.reserve(kFileBufferBytes);
    m_batch.reserve(kBatchFrames);
    m_block.reserve(kTelemetryBlockHeaderSize +
                    static_cast<size_t>(LZ4_compressBound(kBatchFrames * sizeof(TelemetryFrame))));
    m_writer = std::thread(&TelemetryLogger::WriterLoop, this);
}

TelemetryLogger::~TelemetryLogger() {
    Stop();
    m_quit.store(true);
    m_wake.Post();
    m_writer.join();
}

std::string TelemetryLogger::FileName() const {
    // A run asked for but not yet opened has no name yet (not its predecessor's).
    const uint32_t run = m_acceptRun.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(m_textMutex);
    if (run != 0 && run != m_namedRun) return std::string();
    return m_fileName;
}

std::string TelemetryLogger::Failure() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_failure;
}

// ---- The requester's side --------------------------------------------------------------------

void TelemetryLogger::Post() {
    m_postedSequence.fetch_add(1);
    m_wake.Post();
}

void TelemetryLogger::RequestStart(const LogStartRecord& start) {
    if (IsLogging()) return;
    m_frameCount.store(0);
    m_framesDropped.store(0);
    m_markerPending.store(false);  // a marker asked for before this log does not mark it
    const uint64_t head = m_startHead.load(std::memory_order_relaxed);
    if (head - m_startTail.load(std::memory_order_acquire) >= kStartQueue) {
        m_lastEnd.store(static_cast<uint32_t>(EndKind::Busy));
        return;
    }
    m_lastEnd.store(static_cast<uint32_t>(EndKind::None));
    Command& c = m_starts[head % kStartQueue];
    c.run = ++m_lastRun;
    if (c.run == 0) c.run = ++m_lastRun;  // 0 means "none"
    c.start = start;
    // The start before the switch: a frame of this run found by the writer has its start queued.
    m_startHead.store(head + 1, std::memory_order_release);
    m_acceptRun.store(c.run, std::memory_order_release);
    Post();
}

void TelemetryLogger::RequestStop() {
    if (m_acceptRun.exchange(0, std::memory_order_acq_rel) == 0) return;
    Post();
}

void TelemetryLogger::PushFrame(const TelemetryFrame& frame) {
    const uint32_t run = m_acceptRun.load(std::memory_order_acquire);
    if (run == 0) return;
    if (run != m_producerRun) {
        m_producerRun = run;
        m_frameCount.store(0);
    }
    const uint64_t head = m_ringHead.load(std::memory_order_relaxed);
    const uint64_t queued = head - m_ringTail.load(std::memory_order_acquire);
    if (queued >= kRingFrames) {
        m_framesDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = m_ring[head % kRingFrames];
    slot.run = run;
    slot.frame = frame;
    if (m_markerPending.load(std::memory_order_relaxed) && m_markerPending.exchange(false)) slot.frame.Marker = 1;
    m_ringHead.store(head + 1, std::memory_order_release);
    m_frameCount.fetch_add(1, std::memory_order_relaxed);
    if (queued + 1 >= kWakeFrames) m_wake.Post();
}

// ---- Blocking forms --------------------------------------------------------------------------

void TelemetryLogger::WaitForWriter() {
    const uint32_t sequence = m_postedSequence.load();
    std::unique_lock<std::mutex> lock(m_doneMutex);
    m_done.wait(lock, [&] { return static_cast<int32_t>(m_handledSequence.load() - sequence) >= 0; });
}

void TelemetryLogger::Start(const SessionInfo& info, const std::string& logDirectory) {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    RequestStart(LogStartRecord::From(info, logDirectory));
    WaitForWriter();
}

void TelemetryLogger::Stop() {
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    RequestStop();
    WaitForWriter();
}

// ---- The writer thread -----------------------------------------------------------------------

void TelemetryLogger::WriterLoop() {
    NameThisThread("rimtor-tel-log");
    for (;;) {
        m_wake.Wait();
        // Everything asked for up to here is carried out by this pass.
        const uint32_t sequence = m_postedSequence.load();
        for (;;) {
            // A stop: the run frames are accepted for is no longer the open one.
            if (m_openRun != 0 && m_acceptRun.load(std::memory_order_acquire) != m_openRun) FinishRun();
            DrainRing(false);
            // The next start; none: everything is drained (a frame of a newer run always
            // finds its start queued before it).
            if (!TakeCommand()) break;
        }
        {
            std::lock_guard<std::mutex> lock(m_doneMutex);
            m_handledSequence.store(sequence);
        }
        m_done.notify_all();
        if (m_quit.load()) {
            FinishRun();
            return;
        }
    }
}

// The next start, in the order asked: the open run (stopped already, since a newer one was
// asked for) is finished first. A start stopped before it was taken still gets its file, as
// every start does, with the frames pushed in between.
bool TelemetryLogger::TakeCommand() {
    const uint64_t tail = m_startTail.load(std::memory_order_relaxed);
    if (tail == m_startHead.load(std::memory_order_acquire)) return false;
    const Command& command = m_starts[tail % kStartQueue];
    // The old run's frames first, while the new run's still count as not yet known.
    FinishRun();
    m_knownRun = command.run;
    OpenRun(command);
    m_startTail.store(tail + 1, std::memory_order_release);
    return true;
}

void TelemetryLogger::OpenRun(const Command& command) {
    const SessionInfo info = command.start.Session();
    const std::string logDirectory = command.start.directory;
    m_bytesWritten.store(0);
    m_framesHandled.store(0);

    if (!logDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(logDirectory, ec);  // a failure shows when opening
    }
    // A name already taken (several sessions started within one second) gets a suffix; the file
    // is never truncated, so an existing log can not be overwritten even by a racing process.
    const std::string name = UnusedLogName(
        BuildTelemetryLogName(info, logDirectory, rclock::LocalTimeText("%Y-%m-%d_%H-%M-%S")));
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_fileName = name;
        m_namedRun = command.run;
        m_failure.clear();
    }
    m_openRun = command.run;
    m_file.clear();
    m_file.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: m_pending is the only buffer
    m_file.open(name, std::ios::out | std::ios::binary | std::ios::app);
    if (!m_file.is_open()) {
        EndRunOnFailure(EndKind::OpenFailed);  // idle; the force loop may try again
        return;
    }
    const std::string header = BuildTelemetryLogHeader(info);
    m_headerBytes = header.size();
    m_pending.clear();
    // The header reaches the disk at once, so a log that never gets a frame is still readable.
    if (!WriteToFile(header.data(), header.size())) return;
    m_lastFlush = m_now();
}

// Frames of older runs (stopped, or ended on a failure) are passed over; a frame of a run not
// yet opened stops the pass until its request is taken.
bool TelemetryLogger::DrainRing(bool final) {
    // Up to what is there now: a producer that never pauses must not keep the writer from
    // seeing a stop.
    const uint64_t head = m_ringHead.load(std::memory_order_acquire);
    uint64_t tail = m_ringTail.load(std::memory_order_relaxed);
    while (tail != head) {
        m_batch.clear();
        bool newer = false;
        for (; tail != head && m_batch.size() < kBatchFrames; ++tail) {
            const Slot& slot = m_ring[tail % kRingFrames];
            if (slot.run > m_knownRun) {
                newer = true;
                break;
            }
            if (slot.run == m_openRun && m_openRun != 0) m_batch.push_back(slot.frame);
        }
        m_ringTail.store(tail, std::memory_order_release);
        if (!m_batch.empty()) WriteBatch(m_batch, final);
        if (newer) return false;
    }
    return true;
}

// Blocks gather in m_pending and go to the file when it is full, every five seconds and at the
// end; the byte counter grows only by what the file accepted.
void TelemetryLogger::WriteBatch(std::vector<TelemetryFrame>& frames, bool final) {
    if (EncodeTelemetryBlock(frames.data(), frames.size(), m_block)) {
        m_pending.insert(m_pending.end(), m_block.begin(), m_block.end());
    }
    // A failed compression drops this batch; the blocks around it stay readable.
    const size_t batch = frames.size();
    frames.clear();
    const Clock::time_point now = m_now();
    const bool due = now - m_lastFlush > kFlushInterval;
    if (!final && (due || m_pending.size() >= kFileBufferBytes)) {
        if (!m_pending.empty()) {
            const size_t n = m_pending.size();
            if (!WriteToFile(m_pending.data(), n)) return;
            m_bytesWritten.fetch_add(n);
            m_pending.clear();
        }
        if (due) m_lastFlush = now;
    }
    m_framesHandled.fetch_add(batch);
}

// The run's last frames, its buffered blocks, and the file closed.
void TelemetryLogger::FinishRun() {
    if (m_openRun == 0) return;
    DrainRing(true);
    if (m_openRun != 0 && m_file.is_open() && !m_pending.empty()) {
        const size_t n = m_pending.size();
        if (WriteToFile(m_pending.data(), n)) m_bytesWritten.fetch_add(n);
    }
    m_pending.clear();
    if (m_file.is_open()) m_file.close();
    m_openRun = 0;
}

// Said to the force loop only for the run it still accepts frames for: it reads the name after
// it sees the run end, and asks for no other run before.
void TelemetryLogger::EndRunOnFailure(EndKind kind) {
    if (m_acceptRun.load(std::memory_order_acquire) == m_openRun) {
        const std::string name = NameOfOpenRun();
        const size_t n = std::min(name.size(), sizeof(m_endFileName) - 1);
        std::memcpy(m_endFileName, name.data(), n);
        m_endFileName[n] = '\0';
        m_lastEnd.store(static_cast<uint32_t>(kind), std::memory_order_release);
    }
    uint32_t expected = m_openRun;
    m_acceptRun.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    m_openRun = 0;
    m_pending.clear();
}

std::string TelemetryLogger::NameOfOpenRun() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_fileName;
}

bool TelemetryLogger::WriteToFile(const char* data, size_t size) {
    errno = 0;
    m_file.write(data, static_cast<std::streamsize>(size));
    m_file.flush();
    if (m_file.good()) return true;
    const int err = errno;
    // What reached the file stays there, cut at the failure; the analyzer reads it block by block.
    m_file.close();
    const std::string name = NameOfOpenRun();
    std::error_code ec;
    const auto onDisk = std::filesystem::file_size(name, ec);
    m_bytesWritten.store(!ec && onDisk > m_headerBytes ? onDisk - m_headerBytes : 0);
    const std::string why = err != 0 ? std::strerror(err) : "write error";
    const std::string text = "Telemetry log stopped: writing " + name + " failed (" + why + ")";
    Logger::Instance().Log("[Telemetry] %s. What was written before stays readable.", text.c_str());
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_failure = text;
    }
    EndRunOnFailure(EndKind::WriteFailed);
    return false;
}
