#pragma once
// The live clipping meter: the share of force outputs at the wheel's limit over the last few
// seconds, and the largest output, from the snapshots the window drains every frame.
#include "ffb/FFBSnapshot.h"

#include <cstdint>
#include <deque>
#include <vector>

enum class ClipLevel { Green, Amber, Red };

struct ClipReading {
    double share = 0.0;  // 0..1 of the outputs in the window
    float peak = 0.0f;   // largest |output| in the window
    uint64_t samples = 0;
    ClipLevel level = ClipLevel::Green;
};

class ClipMeter {
public:
    static constexpr int64_t kWindowNs = 3LL * 1000000000LL;

    // One frame's batch, taken at `nowNs`; frames older than the window are forgotten.
    void Add(int64_t nowNs, const std::vector<FFBSnapshot>& batch);
    ClipReading Read(int64_t nowNs) const;

private:
    struct Frame {
        int64_t t;
        uint32_t clipped;
        uint32_t count;
        float peak;
    };
    std::deque<Frame> m_frames;
};

// Green under 1 %, where detail is kept; amber up to 5 %; red above.
ClipLevel ClipLevelOf(double share);
