#include "io/RecoveryWorker.h"

#include "base/ThreadName.h"

#include <chrono>

namespace {

// A wake-up lost to the unlocked notify in Request (the worker between its check and its wait: a
// rare race in a rare event) costs at most this; a shorter poll would wake an idle thread often.
constexpr auto kPollInterval = std::chrono::milliseconds(1000);

}  // namespace

RecoveryWorker::RecoveryWorker(std::function<void()> job) : m_job(std::move(job)), m_thread([this] { Loop(); }) {}

RecoveryWorker::~RecoveryWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

void RecoveryWorker::Request() {
    m_requested.fetch_add(1, std::memory_order_acq_rel);
    // The worker's mutex is only taken if free: the caller never waits for it.
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    m_wake.notify_one();
}

void RecoveryWorker::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !Pending() || m_stop.load(); });
}

void RecoveryWorker::Loop() {
    NameThisThread("rimtor-recovery");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop.load()) {
        m_wake.wait_for(lock, kPollInterval, [this] { return m_stop.load() || Pending(); });
        if (m_stop.load() || !Pending()) continue;
        // A request made while the job runs is covered by the next run.
        const uint64_t covered = m_requested.load(std::memory_order_acquire);
        lock.unlock();
        m_job();
        lock.lock();
        m_handled.store(covered, std::memory_order_release);
        m_idle.notify_all();
    }
    m_idle.notify_all();
}
