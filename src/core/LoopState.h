#pragma once
// The force loop's states, decided once per physics tick from what the game shows.
//   Disconnected: no game.           Idle: a game, the player not driving (menu, pause, frozen data).
//   Driving: the player drives and the force is allowed.
//   Muted: the player's session runs but the force is not allowed (the car not the player's to
//          drive, in its stall, disqualified, or no fresh data for it).
// A driving session (the telemetry log's span) is Driving or Muted.
#include <cstdint>

enum class LoopState : uint8_t { Disconnected, Idle, Driving, Muted };

struct GameFacts {
    bool connected = false;
    bool driving = false;       // in realtime, the player in control, not paused, data not frozen
    bool forceAllowed = false;  // fresh data for a valid player car that the player may drive
};

constexpr LoopState StateFor(const GameFacts& f) {
    if (!f.connected) return LoopState::Disconnected;
    if (!f.driving) return LoopState::Idle;
    return f.forceAllowed ? LoopState::Driving : LoopState::Muted;
}

constexpr bool InSession(LoopState s) { return s == LoopState::Driving || s == LoopState::Muted; }
