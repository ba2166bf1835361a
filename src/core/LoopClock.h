#pragma once
// The force loop's time: the steady clock and the absolute-deadline sleep, or a fake in tests.
#include <cstdint>

class ILoopClock {
public:
    virtual ~ILoopClock() = default;
    virtual int64_t NowNs() = 0;
    virtual void SleepUntilNs(int64_t deadlineNs) = 0;
};

// The platform's steady clock and sleep.
class SystemLoopClock final : public ILoopClock {
public:
    int64_t NowNs() override;
    void SleepUntilNs(int64_t deadlineNs) override;
};
