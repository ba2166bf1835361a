#pragma once
// Resamples the 400 Hz physics output to the 1 kHz device stream with a short polyphase filter.

class Upsampler {
public:
    // producedThisTick: the physics step ran on this tick and x is its new output.
    double Step(double x, bool producedThisTick);
    // The whole history := x: taking over from the low-latency resampler without a jump.
    void Fill(double x);
    int Phase() const { return m_phase; }

private:
    int m_phase = 0;
    bool m_shiftPending = false;
    double m_pending = 0.0;
    double m_oldest = 0.0;
    double m_middle = 0.0;
    double m_newest = 0.0;
};

// Physics runs on 2 of every 5 ticks (ticks 3 and 5 counting from 1): 400 Hz from a 1 kHz loop.
class PhysicsScheduler {
public:
    bool IsPhysicsTick() {
        m_accumulator += 2;
        if (m_accumulator >= 5) {
            m_accumulator -= 5;
            return true;
        }
        return false;
    }

private:
    int m_accumulator = 0;
};
