/*
 * Spreads each engine snapshot over the plot buffers and turns raw numbers into what the graphs
 * window shows. One table of member pointers links a channel to its snapshot field, and both Feed
 * and GraphChannelField go through it. The remaining functions judge the measured rates and name
 * the game's session and control codes without touching any state.
 */
#include "gui/GraphData.h"

#include "core/SampleRateLimits.h"

namespace {

// Indexed by GraphChannel.
constexpr float FFBSnapshot::*kFields[kGraphChannelCount] = {
    &FFBSnapshot::total,
    &FFBSnapshot::base,
    &FFBSnapshot::sop_base,
    &FFBSnapshot::yaw_kick,
    &FFBSnapshot::rear_torque,
    &FFBSnapshot::gyro_damping,
    &FFBSnapshot::scrub_drag,
    &FFBSnapshot::soft_lock,
    &FFBSnapshot::oversteer_boost,
    &FFBSnapshot::understeer_drop,
    &FFBSnapshot::clipping,
    &FFBSnapshot::road_texture,
    &FFBSnapshot::slide_texture,
    &FFBSnapshot::lockup_vibration,
    &FFBSnapshot::spin_vibration,
    &FFBSnapshot::bottoming_crunch,
    &FFBSnapshot::front_load,
    &FFBSnapshot::rear_load,
    &FFBSnapshot::front_grip,
    &FFBSnapshot::rear_grip,
    &FFBSnapshot::front_slip_ratio,
    &FFBSnapshot::front_slip_angle,
    &FFBSnapshot::rear_slip_angle,
    &FFBSnapshot::slope_current,
    &FFBSnapshot::rear_lateral_force,
    &FFBSnapshot::raw_torque,
    &FFBSnapshot::shaft_torque,
    &FFBSnapshot::game_torque,
    &FFBSnapshot::steering,
    &FFBSnapshot::brake,
    &FFBSnapshot::throttle,
    &FFBSnapshot::lateral_accel,
    &FFBSnapshot::velocity_z,
    &FFBSnapshot::front_tire_load,
    &FFBSnapshot::front_grip_raw,
    &FFBSnapshot::rear_grip_raw,
    &FFBSnapshot::front_patch_vel_lat,
    &FFBSnapshot::rear_patch_vel_lat,
    &FFBSnapshot::front_patch_vel_long,
    &FFBSnapshot::rear_patch_vel_long,
};

}  // namespace

// The table has to follow the enum's order entry by entry, or a graph plots another value. No
// range check: kGraphChannelCount itself is not a valid argument.
float FFBSnapshot::*GraphChannelField(GraphChannel channel) { return kFields[channel]; }

void GraphData::Feed(const std::vector<FFBSnapshot>& batch) {
    for (const FFBSnapshot& s : batch) {
        for (int c = 0; c < kGraphChannelCount; ++c) buffers[c].Push(s.*kFields[c]);
        steering_angle_deg = s.steering_angle_deg;
        steering_range_deg = s.steering_range_deg;
        // Overwritten by each snapshot, so a flagged one followed by a good one in the same batch
        // leaves this false.
        dt_invalid = s.dt_invalid != 0;
    }
}

bool SampleRateWarning(const LoopRates& r, int torqueSource, bool connected) {
    const bool gameTorque = torqueSource == 1;
    const double torque = gameTorque ? r.game_torque : r.shaft_torque;
    // Only the selected torque channel is judged, against its own target. The hardware rate is not
    // part of the verdict.
    const bool anyLow = FindLowRates(r.loop, r.physics, r.telemetry, torque, TorqueRateTarget(gameTorque)).Any();
    // Telemetry at or below 1 Hz keeps the warning quiet, as does a lost connection.
    return anyLow && r.telemetry > 1.0 && connected;
}

// Several numbers share a name: 6 falls in 5 to 8 and reads "Qualifying". Negative values and
// those from 14 up are "Unknown".
const char* SessionTypeName(int t) {
    if (t == 0) return "Test Day";
    if (t >= 1 && t <= 4) return "Practice";
    if (t >= 5 && t <= 8) return "Qualifying";
    if (t == 9) return "Warmup";
    if (t >= 10 && t <= 13) return "Race";
    return "Unknown";
}

const char* PlayerControlName(int c) {
    switch (c) {
        // -1 is a regular value here, not an error.
        case -1: return "Nobody";
        case 0: return "Player";
        case 1: return "AI";
        case 2: return "Remote";
        case 3: return "Replay";
        default: return "Unknown";
    }
}
