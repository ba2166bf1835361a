#pragma once
// Empties the debug log's queue of real-time lines every 50 ms, and once more when it
// stops, so the force loop's lines reach the file without the loop touching it.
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
