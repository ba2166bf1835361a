/*
 * Carries commands from one producer to a text file through a ring that needs no lock. Record
 * fills a slot and publishes it by advancing m_head; the writer thread wakes about every 20 ms,
 * prints the slots from m_tail up to m_head and hands them back by advancing m_tail. Both counters
 * only grow and are reduced modulo the capacity on access, so head minus tail is the fill level.
 */
#include "io/WheelTrace.h"

#include "base/ThreadName.h"
#include "io/DirectInputFFB.h"
#include "logging/Logger.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>

namespace {
// Often enough that a reader following the file sees each step within a few ticks' worth.
constexpr auto kWriterPeriod = std::chrono::milliseconds(20);
}  // namespace

WheelTrace::WheelTrace(size_t capacity) : m_capacity(capacity), m_ring(new Entry[capacity]) {}

WheelTrace::~WheelTrace() { Close(); }

bool WheelTrace::Open(const std::string& path, std::string* error) {
    // Ends an earlier trace first: assigning a new thread to a std::thread that is still joinable
    // would terminate the program.
    Close();
    m_file = std::fopen(path.c_str(), "ab");
    if (!m_file) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    m_stop = false;
    m_writer = std::thread([this] { WriterLoop(); });
    return true;
}

void WheelTrace::Close() {
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_writer.join();
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void WheelTrace::Record(int64_t ns, int32_t magnitude) {
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    // With a capacity of 65536, head 65536 and tail 0 mean full: writing on would overwrite slot
    // 0, which the writer may be reading.
    if (head - m_tail.load(std::memory_order_acquire) >= m_capacity) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_ring[head % m_capacity] = Entry{ns, magnitude};
    // The release pairs with the acquire in Drain, so the writer sees the entry complete.
    m_head.store(head + 1, std::memory_order_release);
}

void WheelTrace::Drain() {
    const uint64_t head = m_head.load(std::memory_order_acquire);
    uint64_t tail = m_tail.load(std::memory_order_relaxed);
    if (tail == head) return;
    for (; tail != head; ++tail) {
        const Entry& e = m_ring[tail % m_capacity];
        std::fprintf(m_file, "%" PRId64 " %" PRId32 "\n", e.ns, e.magnitude);
    }
    // Moved only after the whole batch is printed, which keeps Record out of those slots until
    // then.
    m_tail.store(tail, std::memory_order_release);
    std::fflush(m_file);
}

void WheelTrace::WriterLoop() {
    NameThisThread("rimtor-trace");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, kWriterPeriod, [this] { return m_stop; });
        // File output runs unlocked, so Close can set m_stop without waiting for the disk.
        lock.unlock();
        Drain();
        lock.lock();
    }
    lock.unlock();
    // Picks up what was recorded after the last pass of the loop.
    Drain();
}

void StartWheelTrace(WheelTrace& trace, DirectInputFFB& wheels, const char* path) {
    std::string why = "no file name given";
    if (path && *path && trace.Open(path, &why)) {
        wheels.SetTrace(&trace);
        Logger::Instance().Log("Wheel trace: %s", path);
    } else {
        Logger::Instance().Log("Cannot write the wheel trace '%s': %s", path ? path : "", why.c_str());
    }
}

void StopWheelTrace(WheelTrace& trace, DirectInputFFB& wheels) {
    wheels.SetTrace(nullptr);
    trace.Close();
}
