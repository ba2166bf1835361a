/*
 * Follows one wheel at a time on a thread of its own and passes its button presses through a ring
 * buffer to the main thread. Each turn of Run() calls Step(), which takes the newest choice, opens
 * the wheel if a try is due, then reads and queues. While the thread runs the source is its own;
 * Stop() closes it only after the join.
 */
#include "io/ButtonReader.h"

#include "base/Clock.h"
#include "base/ThreadName.h"
#include "logging/Logger.h"

bool ButtonPressQueue::Push(const ButtonPress& p) {
    const uint32_t tail = m_tail.load(std::memory_order_relaxed);
    // The counters run freely and their unsigned difference survives the wrap: tail 2 with head
    // 4294967294 means 4 queued. Acquire makes sure the reader has finished with a slot before it
    // is reused.
    if (tail - m_head.load(std::memory_order_acquire) >= kCapacity) return false;
    m_slots[tail % kCapacity] = p;
    // Release makes the slot's contents visible to Pop() before the new tail is.
    m_tail.store(tail + 1, std::memory_order_release);
    return true;
}

bool ButtonPressQueue::Pop(ButtonPress* p) {
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    if (head == m_tail.load(std::memory_order_acquire)) return false;
    *p = m_slots[head % kCapacity];
    m_head.store(head + 1, std::memory_order_release);
    return true;
}

ButtonReader::ButtonReader(std::unique_ptr<IButtonSource> source, ButtonReaderTiming timing)
    : m_source(std::move(source)), m_timing(timing) {}

ButtonReader::~ButtonReader() { Stop(); }

void ButtonReader::Follow(const Guid& wheel) { m_choice.Publish(Choice{wheel}); }

bool ButtonReader::Step(uint64_t nowMs) {
    if (const Choice* c = m_choice.TakeNewest(); c && c->wheel != m_wheel) {
        // Another wheel: its buttons from now on, the old one's file closed.
        m_source->Close();
        m_open.store(false, std::memory_order_relaxed);
        m_wheel = c->wheel;
        // A new wheel is tried at once, without serving out the old one's delay.
        m_retryKnown = false;
    }
    if (m_wheel.IsZero()) return false;
    if (!m_source->IsOpen()) {
        if (m_retryKnown && nowMs < m_nextOpenMs) return false;
        if (!m_source->Open(m_wheel)) {
            m_retryKnown = true;
            // With the default timing, a failure at 5000 ms puts the next try at 6000.
            m_nextOpenMs = nowMs + static_cast<uint64_t>(m_timing.reopenMs);
            return false;
        }
        m_open.store(true, std::memory_order_relaxed);
        Logger::Instance().LogFile("[Buttons] Reading the buttons of wheel %s.", GuidToString(m_wheel).c_str());
    }
    uint32_t codes[16];
    const int n = m_source->Read(m_timing.pollMs, codes, 16);
    if (n < 0) {
        m_open.store(false, std::memory_order_relaxed);
        m_retryKnown = true;
        m_nextOpenMs = nowMs + static_cast<uint64_t>(m_timing.reopenMs);
        Logger::Instance().LogFile("[Buttons] The wheel's buttons went away; looking for the wheel again.");
        return true;
    }
    for (int i = 0; i < n; ++i) {
        if (!m_presses.Push(ButtonPress{m_wheel, codes[i]})) m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void ButtonReader::Start() {
    if (m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = false;
    }
    m_thread = std::thread([this] { Run(); });
}

void ButtonReader::Stop() {
    {
        // Set under the mutex, or Run() could test the flag, miss the notify and sleep out its
        // wait.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    // The notify does not wake a read in progress, so the join may last until that read returns.
    if (m_thread.joinable()) m_thread.join();
    m_source->Close();
    m_open.store(false, std::memory_order_relaxed);
}

void ButtonReader::Run() {
    NameThisThread("rimtor-buttons");
    for (;;) {
        const bool waited = Step(static_cast<uint64_t>(rclock::SteadyNowNs() / 1000000));
        std::unique_lock<std::mutex> lock(m_stopMutex);
        if (m_stop) return;
        // A read waited for input already; otherwise nothing would pace the loop.
        if (!waited) m_stopWake.wait_for(lock, std::chrono::milliseconds(m_timing.pollMs), [this] { return m_stop; });
        if (m_stop) return;
    }
}
