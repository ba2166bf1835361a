#pragma once
// A wheel whose button 5 is pressed as often as the test says: the button reader's source
// without a device.
#include "io/ButtonSource.h"

#include <cstdint>

class FakeButtonSource final : public IButtonSource {
public:
    bool Open(const Guid&) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    int Read(int, uint32_t* codes, int max) override {
        int n = 0;
        for (; n < max && pending > 0; ++n, --pending) codes[n] = 5;
        return n;
    }
    bool open = false;
    int pending = 0;  // presses not yet read
};
