#pragma once
// What the graphs show: one ring buffer per plotted snapshot value, fed from the engine's
// snapshot queue once per frame (also while the graphs are hidden), and the latest steering
// values and time-step flag taken from the same snapshots.
#include "ffb/FFBSnapshot.h"
#include "gui/ClipMeter.h"
#include "gui/PlotBuffer.h"

#include <vector>

enum GraphChannel : int {
    kGTotal,
    kGBase,
    kGSopBase,
    kGYawKick,
    kGRearTorque,
    kGGyroDamping,
    kGScrubDrag,
    kGSoftLock,
    kGOversteerBoost,
    kGUndersteerDrop,
    kGClipping,
    kGRoadTexture,
    kGSlideTexture,
    kGLockupVibration,
    kGSpinVibration,
    kGBottoming,
    kGFrontLoad,
    kGRearLoad,
    kGFrontGrip,
    kGRearGrip,
    kGFrontSlipRatio,
    kGFrontSlipAngle,
    kGRearSlipAngle,
    kGSlope,
    kGRearLateralForce,
    kGRawTorque,
    kGShaftTorque,
    kGGameTorque,
    kGSteering,
    kGBrake,
    kGThrottle,
    kGLateralAccel,
    kGVelocityZ,
    kGFrontTireLoad,
    kGFrontGripRaw,
    kGRearGripRaw,
    kGFrontPatchVelLat,
    kGRearPatchVelLat,
    kGFrontPatchVelLong,
    kGRearPatchVelLong,
    kGraphChannelCount
};

// The snapshot field each channel plots.
float FFBSnapshot::*GraphChannelField(GraphChannel channel);

struct GraphData {
    PlotBuffer buffers[kGraphChannelCount];
    float steering_angle_deg = 0.0f;
    float steering_range_deg = 0.0f;
    bool dt_invalid = false;
    ClipMeter clip_meter;  // fed by the frame with the same batches, with the frame's time

    // Pushes every snapshot in queue order; the last one sets the latest values. An empty batch
    // changes nothing.
    void Feed(const std::vector<FFBSnapshot>& batch);
    const PlotBuffer& operator[](GraphChannel c) const { return buffers[c]; }
};

// The rates the health table and the warning judge, as read from the engine.
struct LoopRates {
    double loop = 0.0;
    double physics = 0.0;
    double telemetry = 0.0;
    double hardware = 0.0;
    double shaft_torque = 0.0;
    double game_torque = 0.0;
};

// A rate is low when it moves at all (above 1 Hz) and lies below its limit; the torque channel
// judged is the one torque_source selects. The warning needs telemetry and a connection too.
bool SampleRateWarning(const LoopRates& rates, int torqueSource, bool connected);

const char* SessionTypeName(int sessionType);
const char* PlayerControlName(int control);
