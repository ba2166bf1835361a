#pragma once
// The thread that reads the selected wheel's buttons and hands the presses to the main thread.
// Never the force loop's: a wheel's input node may block or vanish, and nothing here touches
// the force path. The main thread says which wheel to follow (a mailbox, newest wins) and takes
// the presses from a bounded lock-free queue; a full queue drops the press and counts it.
// The wheel is opened again after an unplug, and on a change of wheel.
#include "base/SettingsMailbox.h"
#include "io/ButtonSource.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct ButtonPress {
    Guid wheel;         // the wheel followed when the button went down
    uint32_t code = 0;  // the platform's button code (ButtonName names it)
};

// One writer thread, one reader thread.
class ButtonPressQueue {
public:
    static constexpr uint32_t kCapacity = 32;
    bool Push(const ButtonPress& p);
    bool Pop(ButtonPress* p);

private:
    std::array<ButtonPress, kCapacity> m_slots{};
    std::atomic<uint32_t> m_head{0};  // next to read
    std::atomic<uint32_t> m_tail{0};  // next to write
};

struct ButtonReaderTiming {
    int pollMs = 50;      // longest wait for input before the thread looks at its mailbox again
    int reopenMs = 1000;  // between attempts to open a wheel that is not there
};

class ButtonReader {
public:
    explicit ButtonReader(std::unique_ptr<IButtonSource> source, ButtonReaderTiming timing = {});
    ~ButtonReader();
    ButtonReader(const ButtonReader&) = delete;
    ButtonReader& operator=(const ButtonReader&) = delete;

    void Start();
    void Stop();  // joins; the source is closed

    // Main thread. The wheel whose buttons to read; the all-zero GUID reads none.
    void Follow(const Guid& wheel);
    bool Take(ButtonPress* press) { return m_presses.Pop(press); }
    uint32_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    // Whether the followed wheel is open now.
    bool WheelOpen() const { return m_open.load(std::memory_order_relaxed); }

    // One turn of the thread's loop (tests drive it directly): follow a new choice, (re)open
    // when due, read and queue. `nowMs` is any monotonic millisecond clock. Returns whether it
    // waited for input (a wheel was open).
    bool Step(uint64_t nowMs);

private:
    struct Choice {
        Guid wheel;
    };
    void Run();

    std::unique_ptr<IButtonSource> m_source;
    ButtonReaderTiming m_timing;
    SettingsMailbox<Choice> m_choice;
    ButtonPressQueue m_presses;
    std::atomic<uint32_t> m_dropped{0};
    std::atomic<bool> m_open{false};

    // The thread's own.
    Guid m_wheel;
    bool m_retryKnown = false;
    uint64_t m_nextOpenMs = 0;

    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    bool m_stop = false;
    std::thread m_thread;
};
