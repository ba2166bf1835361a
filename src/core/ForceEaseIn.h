#pragma once
// Eases the force back in when it returns after the game's data was away (a first connection, a
// reconnection, data resuming after it stopped): a crossfade from the wheel's last command to the
// live force, so the driver's hands are not hit by the full torque at once.
//
// A quarter of a second: what a relaxed hand needs to take up a torque without being jerked,
// short enough not to feel like lost force, and longer than the channel predictors need to settle
// on the new data (a few 100 Hz frames), so their start is inside the fade.

class ForceEaseIn {
public:
    static constexpr double kDurationS = 0.25;

    // From here on the output fades from `from` (the wheel's last command) to the live force.
    void Start(double from);
    void Cancel() { m_active = false; }
    bool Active() const { return m_active; }

    // The force to command for the live force `x`, `dt` seconds after the last step; `x` itself
    // once the fade has run its course.
    double Step(double x, double dt);

private:
    bool m_active = false;
    double m_from = 0.0;
    double m_elapsed = 0.0;
};
