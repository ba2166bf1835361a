#pragma once
// Between the 1 kHz force loop and the wheel: passes the newest magnitude at most `rate` times a
// second. Offered every loop tick, it sends a change at once when the budget allows and otherwise
// holds the newest value until it does, so no final value is lost and a change waits at most one
// period. A token bucket on the millisecond tick keeps the average exact for rates that do not
// divide 1000. At 1000/s every change goes through at once, as without pacing.
#include <cstdint>

class UpdatePacer {
public:
    void SetRate(int perSecond);
    int Rate() const { return m_rate; }
    // Forget what was sent (a new device): the next value goes through at once.
    void Restart();
    // True when `value` should go to the device now; it then counts as sent. `sent` is what the
    // device has (the change filter): an equal value is never sent again.
    bool Offer(int32_t value, int32_t sent, uint32_t nowMs);

private:
    int m_rate = 1000;
    // Sends allowed, in thousandths of one send, refilled by `rate` a millisecond: capped at one
    // send while idle, so an idle wheel takes the first change without delay.
    int64_t m_budget = 1000;
    uint32_t m_lastMs = 0;
    bool m_started = false;
};
