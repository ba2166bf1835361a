#pragma once
// Writes the debug log's queued real-time lines as soon as the force loop queues them (the thread
// sleeps until then), and once more when it stops, so the loop's lines reach the file without
// the loop touching it. One at a time per process.
#include <atomic>
#include <thread>

class LogDrainThread {
public:
    LogDrainThread();
    ~LogDrainThread();
    LogDrainThread(const LogDrainThread&) = delete;
    LogDrainThread& operator=(const LogDrainThread&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
