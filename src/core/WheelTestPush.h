#pragma once
// The wheel test's push: right, then left, each for 0.5 s, eased in and out so the rim is never
// jolted; positive means right, in the sign the engine's own force has before the inversion
// setting (so the setting decides the direction, as it does for the real force). A push stopped
// early (the driver started driving) eases out from where it is within 0.1 s.
//
// Driven by the force loop's tick time; holds a few numbers, allocates nothing.
#include <cstdint>

// The shape alone: the push `t` seconds after its start, with peak `strength`; 0 outside 0..1 s.
double WheelTestProfile(double t, double strength);

class WheelTestPush {
public:
    static constexpr double kPushSeconds = 0.5;    // each direction
    static constexpr double kEaseSeconds = 0.125;  // the ease at each end of each push
    static constexpr double kStopSeconds = 0.1;    // the ease out of a push stopped early
    // Zero held after the push before the test ends, so that the resampler and the wheel's pacing
    // have brought the rim's command to rest when the test is reported done.
    static constexpr double kSettleSeconds = 0.02;

    void Start(int64_t nowNs, double strength);
    // Eases out from the level the push has now.
    void Stop(int64_t nowNs);
    // The push at `nowNs` (a tick time not before Start's); ends the test once it has been 0 for
    // kSettleSeconds.
    double Step(int64_t nowNs);

    bool Active() const { return m_active; }
    bool Stopping() const { return m_stopping; }

private:
    double At(int64_t nowNs) const;

    bool m_active = false;
    bool m_stopping = false;
    int64_t m_startNs = 0;
    double m_strength = 0.0;
    int64_t m_stopNs = 0;
    double m_stopFrom = 0.0;
};
