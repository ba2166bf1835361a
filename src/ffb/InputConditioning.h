#pragma once
// The input-conditioning stage's plain steps: judge the core inputs, time the call, and clean the
// engine's own telemetry copy so that no later stage sees a NaN or an unterminated text.
#include "game/SharedMemoryLayout.h"

// The inputs without which nothing sensible can be computed: steering, yaw rate, lateral and
// longitudinal acceleration, shaft torque and the game's own torque.
bool CoreInputsFinite(const VehicleTelemetry& received, float gameTorque);

// This call's time step and whether it carries a new game frame (the game refreshes at 100 Hz,
// the engine runs at 400 Hz). A given dt of 0 or less takes the game's mDeltaTime; anything not
// within 0.0001..1 s (NaN included: every filter would take it as "settle completely") becomes
// the default 0.0025 s. lastElapsed is the mElapsedTime of the last new frame.
struct CallTiming {
    double dt = 0.0025;
    bool new_frame = true;
};
CallTiming TimeCall(double dt, double elapsedTime, double gameDeltaTime, double& lastElapsed);

// Replaces every non-finite value the effects read by 0 and terminates the texts. Returns true
// when one of the diagnosed wheel fields (load, grip, suspension force, vertical deflection, patch
// velocities, rotation, brake pressure) was replaced.
bool SanitizeCopy(VehicleTelemetry& copy);
