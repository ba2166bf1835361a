/*
 * Turns one telemetry sample into vibration and drag terms and stores them in the EffectContext
 * that the steps share. A step returns early when its setting is off or its trigger is not met,
 * and then leaves its output field as it found it. The oscillating effects advance a phase kept in
 * the object through AdvancePhase and scale the wave by gain and context factors; scrub drag and
 * road texture follow the input directly. Rates of change compare the sample with the previous
 * values in EffectInputs, so those must come from the preceding update. No step reads a field that
 * another step writes.
 */
#include "ffb/VibrationTextures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/SharedMemoryLayout.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr double kAbsBrakePedal = 0.5;       // the pedal must be past half way
constexpr double kAbsPressureRate = 2.0;     // brake pressure change per second that means ABS
constexpr double kRearLockFreqFactor = 0.3;  // a locking rear axle rumbles lower
// Rear slip ratio where the effect begins; the ramp in ApplyWheelSpin reaches its end at 0.7,
// since (0.7 - 0.2) * 2 = 1.
constexpr double kSpinSlipStart = 0.2;
constexpr double kSpinMaxFreq = 80.0;
constexpr double kSlideMinSpeed = 1.5;  // m/s of lateral patch velocity
constexpr double kSlideMaxFreq = 250.0;
constexpr double kRoadMaxStep = 0.01;  // m of deflection change per call
constexpr double kBottomingFreq = 50.0;
constexpr double kScrapeHeight = 0.002;       // m of front ride height
constexpr double kSuspSpikeRate = 100000.0;   // N/s of front suspension force
constexpr double kBottomingLoadFactor = 2.5;  // times the static front load

// Converts centimetres to metres. A radius under 0.1 m counts as not reported and becomes 0.33 m,
// which also keeps the division in ApplyLockupVibration away from zero.
double WheelRadius(const WheelTelemetry& w) {
    const double r = w.mUndeflectedRadiusCm / 100.0;
    return r < 0.1 ? 0.33 : r;
}

}  // namespace

// 50 Hz over 0.0025 s adds an eighth of a turn, about 0.785. fmod keeps the sign of its argument,
// so a negative result is lifted by one turn; the sawtooth in ApplySlideTexture relies on a phase
// that starts at 0 and ends at 2π.
void AdvancePhase(double& phase, double frequencyHz, double dt) {
    phase = std::fmod(phase + frequencyHz * dt * kTwoPi, kTwoPi);
    if (phase < 0.0) phase += kTwoPi;
}

void VibrationTextures::ApplyAbsPulse(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                      EffectContext& ctx) {
    const double dt = ctx.dt;
    // The negated comparisons also return on NaN, and the dt test protects the division below.
    if (!s.abs_pulse_enabled || !(dt > 0.0) || !(t.mBrakeRaw > kAbsBrakePedal)) return;
    for (int i = 0; i < 4; ++i) {
        // The first wheel whose pressure is being modulated decides; the rest are not examined.
        if (std::fabs(t.mWheel[i].mBrakePressure - in.prev_brake_pressure[i]) / dt > kAbsPressureRate) {
            // A pressure that moves from 0.80 to 0.77 in 0.01 s changes by 3 per second and fires
            // the pulse. Returning after the first hit keeps the phase from advancing several
            // times in one update.
            AdvancePhase(m_absPhase, s.abs_freq, dt);
            ctx.abs_pulse = std::sin(m_absPhase) * s.abs_gain * 2.0 * ctx.speed_gate;
            return;
        }
    }
}

void VibrationTextures::ApplyLockupVibration(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                             EffectContext& ctx) {
    const double dt = ctx.dt;
    if (!s.lockup_enabled || !(dt > 0.0)) return;

    const double frontMin = std::min(in.slip_ratio[0], in.slip_ratio[1]);
    const double full = s.lockup_full_pct / 100.0;
    const double start = s.lockup_start_pct / 100.0;

    double bestSeverity = 0.0;
    double bestAxleFactor = 1.0;
    double bestPressure = 0.0;
    for (int i = 0; i < 4; ++i) {
        const WheelTelemetry& w = t.mWheel[i];
        const double slip = in.slip_ratio[i];
        // A locking wheel turns slower than the ground passes: negative slip. Positive slip is
        // wheelspin, which has its own vibration and must not rumble as a lockup.
        if (!(slip < 0.0)) continue;
        const double rotationAccel = (w.mWheelRotation - in.prev_wheel_rotation[i]) / dt;
        // Wheel deceleration that matches the car's own: 9.9 m/s² on a 0.33 m wheel gives -30, so
        // the early trigger below needs a rotation change under -60.
        const double expected = -std::fabs(t.mLocalAcceleration[2] / WheelRadius(w));
        const bool bump = std::fabs(w.mVerticalTireDeflection - in.prev_vertical_deflection[i]) / dt >
                          s.lockup_bump_reject;
        const double load = ctx.tire_load_fallback ? in.approx_front_load[i] : w.mTireLoad;

        // A wheel decelerating much faster than the car is about to lock: start early.
        double trigger = full;
        // Light braking, a nearly unloaded wheel or a fast change of tyre deflection can also slow
        // a wheel abruptly, so these cases keep the later threshold.
        if (t.mBrakeRaw > 0.02 && load > 50.0 && !bump && rotationAccel < 2.0 * expected &&
            rotationAccel < -s.lockup_prediction_sens)
            trigger = start;

        const double magnitude = std::fabs(slip);
        if (!(magnitude > trigger)) continue;
        // Severity runs from 0 at the start slip to 1 at the full slip and is then shaped by
        // gamma. With start 5 %, full 15 % and gamma 2, a slip of 0.10 gives 0.5 and then 0.25.
        // The 0.01 floor avoids dividing by zero when both thresholds are equal.
        const double severity = std::pow(std::min(std::max((magnitude - start) / std::max(full - start, 0.01), 0.0),
                                                  1.0),
                                         s.lockup_gamma);
        const bool rear = i >= 2;
        // The rear counts as locking when it slips over 0.01 more than the worse front wheel:
        // front -0.05 against rear -0.10 lowers the frequency, -0.05 against -0.055 does not.
        const double axleFactor = (rear && frontMin - 0.01 > slip) ? kRearLockFreqFactor : 1.0;
        double pressure = w.mBrakePressure;
        if (pressure < 0.1 && magnitude > 0.5) pressure = 0.5;  // cars that report no pressure
        // The worst wheel supplies all three values together; on equal severity the wheel found
        // first stays.
        if (severity > bestSeverity) {
            bestSeverity = severity;
            bestAxleFactor = axleFactor;
            bestPressure = pressure;
        }
    }
    if (!(bestSeverity > 0.0)) return;

    // At 20 m/s and scale 1 this is 40 Hz, or 12 Hz for a locking rear axle.
    AdvancePhase(m_lockupPhase, (ctx.speed * 1.5 + 10.0) * bestAxleFactor * s.lockup_freq_scale, dt);
    double amplitude = bestPressure * bestSeverity * s.lockup_gain * 4.0 * ctx.brake_load_factor;
    if (bestAxleFactor < 1.0) amplitude *= s.lockup_rear_boost;
    ctx.lockup_vibration = std::sin(m_lockupPhase) * amplitude * ctx.speed_gate;
}

void VibrationTextures::ApplyWheelSpin(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                       EffectContext& ctx) {
    if (!s.spin_enabled || !(t.mThrottleRaw > 0.05)) return;
    // The larger of the two slips, so one spinning rear wheel is enough.
    const double slip = std::max(in.slip_ratio[2], in.slip_ratio[3]);
    if (!(slip > kSpinSlipStart)) return;

    // A slip of 0.45 gives 0.5 before the gain; at unit gain the torque scale below becomes 1 -
    // 0.3 = 0.7.
    const double x = std::min((slip - kSpinSlipStart) * 2.0, 1.0) * s.spin_gain;
    // The steering goes light while the rear spins; a large spin gain must not reverse it.
    ctx.spin_torque_scale = std::clamp(1.0 - 0.6 * x, 0.0, 1.0);

    AdvancePhase(m_spinPhase, std::min((ctx.speed * slip * 2.5 + 10.0) * s.spin_freq_scale, kSpinMaxFreq), ctx.dt);
    const double rearLoad = (t.mWheel[2].mTireLoad + t.mWheel[3].mTireLoad) * 0.5;
    // The added 1 N keeps the division defined for a zero static load, and the lower clamp keeps
    // some vibration when the rear load reads zero.
    const double amplitude = std::clamp(rearLoad / (in.front_static_load + 1.0), 0.2, 2.0);
    ctx.spin_vibration = std::sin(m_spinPhase) * x * 2.5 * amplitude;
}

void VibrationTextures::ApplySlideTexture(const FfbSettings& s, const VehicleTelemetry& t, EffectContext& ctx) {
    if (!s.slide_enabled) return;
    const auto lat = [&](int i) { return std::fabs(t.mWheel[i].mPatchVelocityLat); };
    // Averages absolute speeds within an axle, so wheels with opposite signs do not cancel, then
    // takes the axle that slides faster.
    const double v = std::max((lat(0) + lat(1)) * 0.5, (lat(2) + lat(3)) * 0.5);
    if (!(v > kSlideMinSpeed)) return;

    AdvancePhase(m_slidePhase, std::min((5.0 * v + 10.0) * s.slide_freq, kSlideMaxFreq), ctx.dt);
    // Phase 0 maps to -1, π to 0, and the value climbs towards 1 before it drops back.
    const double sawtooth = 2.0 * m_slidePhase / kTwoPi - 1.0;
    ctx.slide_texture = sawtooth * s.slide_gain * 1.5 * ctx.texture_load_factor * std::max(1.0 - ctx.front_grip, 0.0);
}

void VibrationTextures::ApplyScrubDrag(const FfbSettings& s, const VehicleTelemetry& t, EffectContext& ctx) {
    if (!(s.scrub_drag_gain > 0.0f)) return;
    // The signed mean lets opposite velocities of the two front wheels cancel, so what remains is
    // the sideways motion of the axle.
    const double v = (t.mWheel[0].mPatchVelocityLat + t.mWheel[1].mPatchVelocityLat) * 0.5;
    if (!(std::fabs(v) > 0.001)) return;
    const double direction = v > 0.0 ? -1.0 : 1.0;  // against the sideways scrub
    // The force grows linearly up to 0.5 m/s and then stays level: 0.25 m/s gives half strength.
    ctx.scrub_drag = s.scrub_drag_gain * direction * 5.0 * std::min(2.0 * std::fabs(v), 1.0) * ctx.texture_load_factor;
}

void VibrationTextures::ApplyRoadTexture(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                         EffectContext& ctx) {
    if (!s.road_enabled) return;
    // The cap keeps a sudden jump in deflection from becoming a large kick at the wheel.
    const double dl = std::clamp(t.mWheel[0].mVerticalTireDeflection - in.prev_vertical_deflection[0], -kRoadMaxStep,
                                 kRoadMaxStep);
    const double dr = std::clamp(t.mWheel[1].mVerticalTireDeflection - in.prev_vertical_deflection[1], -kRoadMaxStep,
                                 kRoadMaxStep);
    double d;
    // Below 5 m/s an unchanged deflection is plausible, so the fallback is not used there and the
    // texture stays near zero.
    if (std::fabs(dl) > 1e-6 || std::fabs(dr) > 1e-6 || ctx.speed < 5.0)
        d = dl + dr;
    else  // the deflection channel is frozen at speed: feel the bumps through the body instead
        d = (in.vertical_accel - in.prev_vertical_accel) * kRoadFallbackScale;
    ctx.road_texture = s.road_gain * d * 50.0 * ctx.texture_load_factor * ctx.speed_gate;
}

void VibrationTextures::ApplyBottoming(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                       EffectContext& ctx) {
    if (!kBottomingEnabled) return;
    const WheelTelemetry& fl = t.mWheel[0];
    const WheelTelemetry& fr = t.mWheel[1];

    double amount = 0.0;
    bool crunch = false;
    if (s.bottoming_method == 0) {
        const double h = std::min(double(fl.mRideHeight), double(fr.mRideHeight));
        if (!ctx.ride_height_missing && h > -1.0 && h < kScrapeHeight) {
            // A ride height of 0.0005 m gives (0.002 - 0.0005) / 0.002 = 0.75.
            amount = (kScrapeHeight - h) / kScrapeHeight;
            crunch = true;
        }
    } else if (ctx.dt > 0.0) {
        const double rateL = (fl.mSuspForce - in.prev_front_susp_force[0]) * in.susp_force_ratio / ctx.dt;
        const double rateR = (fr.mSuspForce - in.prev_front_susp_force[1]) * in.susp_force_ratio / ctx.dt;
        const double rate = std::max(rateL, rateR);
        if (rate > kSuspSpikeRate) {
            // A rate of 200000 N/s gives an amount of 0.5.
            amount = (rate - kSuspSpikeRate) / 200000.0;
            crunch = true;
        }
    }
    // The load test serves both methods as a second chance when the chosen one found nothing.
    if (!crunch) {
        const double load = ctx.tire_load_fallback ? std::max(in.approx_front_load[0], in.approx_front_load[1])
                                                   : std::max(double(fl.mTireLoad), double(fr.mTireLoad));
        const double limit = kBottomingLoadFactor * in.front_static_load;
        if (load > limit) {
            // With a static load of 4000 N the limit is 10000 N; a load of 10400 N then gives
            // sqrt(400) * 0.05 = 1. The root softens the growth for heavy hits.
            amount = std::sqrt(load - limit) * 0.05;
            crunch = true;
        }
    }
    if (!crunch) return;

    AdvancePhase(m_bottomingPhase, kBottomingFreq, ctx.dt);
    ctx.bottoming_crunch = std::sin(m_bottomingPhase) * kBottomingGain * amount * ctx.speed_gate;
}

void VibrationTextures::ApplyAll(const FfbSettings& s, const VehicleTelemetry& t, const EffectInputs& in,
                                 EffectContext& ctx) {
    ApplyAbsPulse(s, t, in, ctx);
    ApplyLockupVibration(s, t, in, ctx);
    ApplyWheelSpin(s, t, in, ctx);
    ApplySlideTexture(s, t, ctx);
    ApplyScrubDrag(s, t, ctx);
    ApplyRoadTexture(s, t, in, ctx);
    ApplyBottoming(s, t, in, ctx);
}
