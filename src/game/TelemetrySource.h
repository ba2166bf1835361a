#pragma once
// Where the force loop's game data comes from: the GameConnector, or a scripted fake in tests.
#include <cstdint>

struct SharedDataBlock;

class ITelemetrySource {
public:
    virtual ~ITelemetrySource() = default;
    virtual bool Connect() = 0;
    virtual bool IsConnected() = 0;
    // Copies the game's block into `dst` and updates the game state; false when nothing was copied.
    virtual bool CopyTelemetry(SharedDataBlock& dst) = 0;
    // True when the player's telemetry has not changed for more than `ms` milliseconds.
    virtual bool IsStale(int ms) const = 0;
    virtual bool InRealtime() const = 0;
    virtual int32_t SessionType() const = 0;
    virtual uint8_t GamePhase() const = 0;
    virtual int8_t PlayerControl() const = 0;
};
