#pragma once
// A record of what the wheel was told: one text line per accepted magnitude command,
// "<monotonic ns> <magnitude>", appended to a file. The loop thread only puts the pair into a
// fixed ring (no allocation, lock or I/O); a writer thread of its own turns the ring into lines.
// The time is the steady clock's (CLOCK_MONOTONIC on Linux, what Python's time.monotonic_ns()
// reads), so other programs' stamps can be set against it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class WheelTrace {
public:
    explicit WheelTrace(size_t capacity = 1u << 16);  // about a minute of 1 kHz commands
    ~WheelTrace();
    WheelTrace(const WheelTrace&) = delete;
    WheelTrace& operator=(const WheelTrace&) = delete;

    // Opens `path` for appending and starts the writer; on failure *error says why.
    bool Open(const std::string& path, std::string* error);
    // Writes what is left, stops the writer and closes the file.
    void Close();

    // One command (a single producer: the loop thread). When the writer has fallen a whole ring
    // behind, the command is counted as dropped instead.
    void Record(int64_t ns, int32_t magnitude);
    uint64_t Dropped() const { return m_dropped.load(); }

private:
    struct Entry {
        int64_t ns;
        int32_t magnitude;
    };
    void WriterLoop();
    void Drain();

    const size_t m_capacity;
    std::unique_ptr<Entry[]> m_ring;
    std::atomic<uint64_t> m_head{0};  // next to write (producer)
    std::atomic<uint64_t> m_tail{0};  // next to read (writer)
    std::atomic<uint64_t> m_dropped{0};

    std::FILE* m_file = nullptr;
    std::thread m_writer;
    std::mutex m_mutex;  // the writer's wait and the stop request only
    std::condition_variable m_wake;
    bool m_stop = false;
};

class DirectInputFFB;

// What the program does with --wheel-trace FILE: open, attach to the wheel output (whichever
// wheel it drives), say so in the debug log (or say why not and run on without a trace). Stop
// detaches, then writes the rest.
void StartWheelTrace(WheelTrace& trace, DirectInputFFB& wheels, const char* path);
void StopWheelTrace(WheelTrace& trace, DirectInputFFB& wheels);
