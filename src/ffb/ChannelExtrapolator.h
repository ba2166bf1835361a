#pragma once
// Upsampling of 100 Hz game channels to the 400 Hz force rate: linear extrapolation between game
// frames, an alpha-beta predictor for the steering-shaft torque, and accelerations derived from
// the velocity.

struct ChannelExtrapolator {
    double last_raw = 0.0;
    double current = 0.0;
    double slope = 0.0;             // units per second
    double time_since_frame = 0.0;  // s
    double frame_period = 0.01;     // the game's telemetry period; fixed
    bool primed = false;

    void Reset() { *this = ChannelExtrapolator{}; }
};

// Value to use this tick. Between frames the channel follows its last slope for at most 1.5 frame
// periods (15 ms) and is then held, so a stalled game cannot run a channel away.
double Extrapolate(ChannelExtrapolator& ex, double value, double dt, bool newFrame);

struct ShaftTorquePredictor {
    static constexpr double kAlpha = 0.8;
    static constexpr double kBeta = 0.2;
    static constexpr double kFramePeriod = 0.01;

    double x = 0.0;  // estimate, Nm
    double v = 0.0;  // rate, Nm/s
    double t = 0.0;  // time since the last frame, s
    bool primed = false;

    void Reset() { *this = ShaftTorquePredictor{}; }
};

// How much of a new frame the estimate takes (alpha) and how much of the change the rate takes
// (beta). The default follows a ramp closely and reaches 90 % of a step in ~7.5 ms after its
// frame, overshooting it by 14 %. The low-latency mode takes the frame whole and learns the rate
// slowly: 90 % on the frame itself, 3.8 % overshoot (the rate it learns from the step, carried
// up to 7.5 ms), gone within ~0.25 s; a ramp is followed exactly once its rate is learnt (a few
// tenths of a second), until then it lags by up to one frame.
struct ShaftPredictorGains {
    double alpha;
    double beta;
};
inline constexpr ShaftPredictorGains kShaftGains{ShaftTorquePredictor::kAlpha, ShaftTorquePredictor::kBeta};
inline constexpr ShaftPredictorGains kShaftGainsLowLatency{1.0, 0.05};

double PredictShaftTorque(ShaftTorquePredictor& p, double value, double dt, bool newFrame,
                          const ShaftPredictorGains& gains = kShaftGains);

// Vertical and longitudinal acceleration as the derivative of the car-frame velocity, updated on
// new game frames only (the game's own acceleration channels are too noisy for load estimation).
struct DerivedAcceleration {
    double m_prevVelocity[3] = {0.0, 0.0, 0.0};
    bool m_velocityPrimed = false;
    double m_derivedAccelY = 0.0;
    double m_derivedAccelZ = 0.0;

    void ResetDerived() { *this = DerivedAcceleration{}; }
    // gameDeltaTime is the game's mDeltaTime as received; 0.01 s is used when it is not positive.
    void UpdateDerived(const double velocity[3], double gameDeltaTime, bool newFrame);
};
