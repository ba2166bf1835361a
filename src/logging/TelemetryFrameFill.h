#pragma once
// Copies into a TelemetryFrame the columns that come straight from the player's telemetry record:
// the raw record as the game delivered it and the engine's working copy of it. The engine fills
// its own quantities (components, grip, slope detector, flags, DeltaTime) itself.
#include "game/SharedMemoryLayout.h"
#include "logging/TelemetryFrame.h"

// Steering range for the log, degrees lock to lock: the game's range, or, when it sends none and
// the REST fallback is on, the REST steering lock (if that is known, i.e. above 0).
float FrameSteeringRangeDeg(const VehicleTelemetry& raw, bool restFallbackEnabled,
                            float restSteerLockDeg);

// Fills Time, Speed, the inputs, accelerations, every Raw* column, the working wheel columns,
// SlipAngle, SurfaceFL/FR, TireRadius, SteeringRangeDeg/SteeringAngleDeg, ExtrapolatedYawAccel,
// FFBShaftTorque and the game's FFB torque (RawGameGenTorque, FFBGenTorque).
void FillFrameFromRecords(TelemetryFrame& frame, const VehicleTelemetry& raw,
                          const VehicleTelemetry& working, double gameFfbTorque,
                          float steeringRangeDeg);

// DerivedYawAccel: the yaw-rate difference over the time step. The first yaw rate seen is the
// starting point, so the first value is 0 rather than a jump from nothing.
class YawRateDerivative {
public:
    float Update(float yawRate, double deltaTime);
    void Reset() { m_started = false; }

private:
    bool m_started = false;
    float m_previous = 0.0f;
};
