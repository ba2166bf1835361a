#pragma once
// The wheel test between the window (or the command line) and the force loop. The asking side
// sends a numbered request through the same mailbox the telemetry-log switch uses; only the loop
// runs the push, and it answers in one atomic word: running, done, or refused with the reason.
// Neither side waits, locks or allocates.
#include "base/SettingsMailbox.h"

#include <atomic>
#include <cstdint>

struct WheelTestRequest {
    uint32_t id = 0;  // from 1; the answer carries it, so an old answer is never read as new
};

using WheelTestRequestChannel = SettingsMailbox<WheelTestRequest>;

enum class WheelTestPhase : uint8_t { None, Running, Done, Refused };

enum class WheelTestReason : uint8_t {
    None,
    Driving,         // asked while the player drives
    DrivingStarted,  // the player started driving during the push: it was eased out at once
    NoWheel,         // nothing to push (found by the asking side before it asks)
    StillStopping,   // asked again while a stopped push was still easing out
};

struct WheelTestStatus {
    uint32_t id = 0;
    WheelTestPhase phase = WheelTestPhase::None;
    WheelTestReason reason = WheelTestReason::None;
};

// The loop's answer: written by the loop, read by anyone.
class WheelTestReport {
public:
    void Publish(const WheelTestStatus& s) {
        const uint64_t word = static_cast<uint64_t>(s.id) << 16 | static_cast<uint64_t>(s.phase) << 8 |
                              static_cast<uint64_t>(s.reason);
        m_word.store(word, std::memory_order_release);
    }
    WheelTestStatus Read() const {
        const uint64_t word = m_word.load(std::memory_order_acquire);
        WheelTestStatus s;
        s.id = static_cast<uint32_t>(word >> 16);
        s.phase = static_cast<WheelTestPhase>((word >> 8) & 0xFF);
        s.reason = static_cast<WheelTestReason>(word & 0xFF);
        return s;
    }

private:
    std::atomic<uint64_t> m_word{0};
};

// Both directions, as the process (or a test) owns them.
struct WheelTestLink {
    WheelTestRequestChannel requests;
    WheelTestReport report;
};

inline constexpr const char* kWheelTestDoneText =
    "The rim should have turned right, then left. If it went the other way, switch Invert FFB Signal.";

// Why a test did not run or was stopped, as a sentence to follow "Wheel test refused: ".
inline const char* WheelTestReasonText(WheelTestReason reason) {
    switch (reason) {
        case WheelTestReason::Driving:
            return "you are driving (the car is on track). Leave the car or pause the game, then test again.";
        case WheelTestReason::DrivingStarted: return "driving started during the test, so the push was stopped.";
        case WheelTestReason::NoWheel: return "no wheel is selected. Choose one under FFB Device first.";
        case WheelTestReason::StillStopping: return "the last push is still easing out. Try again in a moment.";
        case WheelTestReason::None: break;
    }
    return "unknown reason.";
}

// The asking side (one thread): sends a test and follows the answer to it.
class WheelTestClient {
public:
    explicit WheelTestClient(WheelTestLink& link) : m_link(&link) {}

    // Sends a new request; until the loop answers it, Status says Running.
    void Start() {
        m_local = {};
        m_link->requests.Publish(WheelTestRequest{++m_lastId});
    }
    // Answers without asking the loop (no wheel to push).
    void Refuse(WheelTestReason reason) {
        ++m_lastId;
        m_local = {m_lastId, WheelTestPhase::Refused, reason};
    }
    // The state of the last test asked for; None before the first.
    WheelTestStatus Status() const {
        if (m_lastId == 0) return {};
        if (m_local.id == m_lastId) return m_local;
        const WheelTestStatus answer = m_link->report.Read();
        if (answer.id == m_lastId) return answer;
        return {m_lastId, WheelTestPhase::Running, WheelTestReason::None};
    }
    bool Busy() const { return Status().phase == WheelTestPhase::Running; }

private:
    WheelTestLink* m_link;
    uint32_t m_lastId = 0;
    WheelTestStatus m_local;
};
