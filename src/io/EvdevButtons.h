#pragma once
// The wheel's buttons on Linux (io/ButtonSource.h), over the kernel seam so that tests can feed
// key events through a stand-in kernel.
#include "io/ButtonSource.h"
#include "io/EvdevSys.h"

#include <cstdint>
#include <memory>

class EvdevButtonSource final : public IButtonSource {
public:
    explicit EvdevButtonSource(std::shared_ptr<IEvdevSys> sys);
    ~EvdevButtonSource() override;

    bool Open(const Guid& wheel) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    int Read(int timeoutMs, uint32_t* codes, int max) override;
    // A press wakes the read at once; the wait only bounds how soon a change of wheel is seen.
    int PreferredWaitMs() const override { return 100; }

private:
    // One event: a press to keep, or the start or end of a gap. Whether it counted.
    bool IsPress(uint16_t type, uint16_t code, int32_t value);

    std::shared_ptr<IEvdevSys> m_sys;
    int m_fd = -1;
    bool m_dropping = false;  // inside a SYN_DROPPED gap
};
