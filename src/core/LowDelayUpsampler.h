#pragma once
// The low-latency mode's resampler from the game's 400 Hz frames to the 1 kHz wheel stream, and
// the schedule that runs physics on the first tick after a frame lands.
//
// Samples enter on the tick that computed them (not the tick after, as in Upsampler). The five
// phases are the output ticks' times after their newest sample, in half milliseconds: a frame
// that lands with a 1 kHz loop reaches it 0-1 ms late, less late after a 2-tick gap than after a
// 3-tick one, so the phases sit at 0.25 and 0.75 ms on the tick of arrival and 1 ms apart after.

struct LowDelayPhase {
    double newest, previous;
};

// Coefficients of phase q (0..4) for an output `delayMs` behind its tick: linear interpolation
// between the two newest samples at (0.25 + 0.5 q - delayMs) ms from the newest. The mode uses
// kLowDelayMs, the smallest delay that never extrapolates (the latest phase is 2.25 ms after its
// sample), so a step cannot overshoot; a shorter one would (2.20 ms: 2 % at phase 4).
inline constexpr int kLowDelayPhases = 5;
inline constexpr double kLowDelayMs = 2.25;
LowDelayPhase DesignLowDelayPhase(int phase, double delayMs);

class LowDelayUpsampler {
public:
    LowDelayUpsampler();
    // producedThisTick: the physics step ran on this tick and x is its new output.
    double Step(double x, bool producedThisTick);
    // Both samples := x: the mode starts from the force the wheel has, without a jump.
    void Fill(double x);
    int Phase() const { return m_phase; }

private:
    LowDelayPhase m_table[kLowDelayPhases];
    int m_phase = 4;
    int m_ticksSinceSample = 0;
    double m_newest = 0.0;
    double m_previous = 0.0;
};

// Physics at 400 Hz on average, following the game's frames: a tick on which a new frame landed
// runs physics unless the engine would then be more than 3 ms ahead of the wall clock (frames
// faster than 400 Hz never make it run faster, and a frame a little early or late is still
// taken on its tick); without frames (a game that holds its values, or none) physics runs on
// the 2-of-5 rhythm of the default. The engine's time step stays 2.5 ms.
class FrameScheduler {
public:
    bool IsPhysicsTick(bool newFrame) {
        m_owed += 2;  // half milliseconds the wall clock is ahead of the engine's time
        if (m_owed >= 7 || (newFrame && m_owed >= -1)) {
            m_owed -= 5;
            return true;
        }
        return false;
    }

private:
    int m_owed = 0;
};
