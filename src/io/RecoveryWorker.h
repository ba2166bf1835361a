#pragma once
// Runs one job on a thread of its own whenever asked, so that slow device work (re-acquiring a
// wheel, restarting its effect: milliseconds on real drivers) never runs on the 1 kHz thread.
// Asking never blocks and never allocates; requests made while the job runs or is pending merge.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class RecoveryWorker {
public:
    explicit RecoveryWorker(std::function<void()> job);
    ~RecoveryWorker();
    RecoveryWorker(const RecoveryWorker&) = delete;
    RecoveryWorker& operator=(const RecoveryWorker&) = delete;

    // From any thread, the real-time one included: the job runs soon on the worker.
    void Request();
    bool Pending() const {
        return m_requested.load(std::memory_order_acquire) != m_handled.load(std::memory_order_acquire);
    }
    // Until no request is pending or running (tests, and the owner before it tears the device down).
    void WaitIdle();

private:
    void Loop();

    std::function<void()> m_job;
    std::atomic<uint64_t> m_requested{0};
    std::atomic<uint64_t> m_handled{0};  // the requests the last finished run covered
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::thread m_thread;
};
