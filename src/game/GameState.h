#pragma once
// The game-state update and the transition logger that run after every copy of the game's data:
// the few debounced values the force loop and the window act on, and one debug-log line for each
// change of a watched field.
#include <atomic>
#include <cstdint>
#include <functional>

// The watched fields of one copy, taken from the local block. Texts point into the block and are
// read only within their field sizes (the game's texts need not be NUL-terminated).
struct GameStateInput {
    const uint32_t* eventState = nullptr;  // 16 words
    uint8_t optionsLocation = 0;
    const char* optionsPage = nullptr;  // 31 bytes
    const char* trackName = nullptr;    // 64 bytes
    bool inRealtime = false;
    uint8_t gamePhase = 0;
    int32_t session = 0;
    int32_t numVehicles = 0;
    bool playerHasVehicle = false;
    // The player's car, valid when playerHasCar (has a vehicle and an index below 104).
    bool playerHasCar = false;
    int8_t control = 0;
    uint8_t pitState = 0;
    const char* vehicleName = nullptr;  // 64 bytes
    float steeringRange = 0.0f;
};

class GameStateTracker {
public:
    using LineSink = std::function<void(const char* line)>;

    // Lines go to the debug log (file only) unless a sink is set.
    void SetLineSink(LineSink sink) { m_sink = std::move(sink); }

    // Seeds the published values from a freshly connected view.
    void Seed(const GameStateInput& in);
    // State update, then transition logger; `nowNs` is the steady clock.
    void Update(const GameStateInput& in, int64_t nowNs);

    bool SessionActive() const { return m_sessionActive.load(); }
    bool InRealtime() const { return m_inRealtime.load(); }
    int32_t SessionType() const { return m_sessionType.load(); }
    uint8_t GamePhase() const { return m_gamePhase.load(); }
    int8_t PlayerControl() const { return m_playerControl.load(); }
    bool RealtimeGracePending() const { return m_realtimeGrace; }

private:
    void UpdateState(const GameStateInput& in, int64_t nowNs);
    void LogTransitions(const GameStateInput& in, int64_t nowNs);
    void LogEventTransitions(const uint32_t* eventState, int64_t nowNs);
    void LogSessionTransitions(const GameStateInput& in);
    void LogPlayerCarTransitions(const GameStateInput& in);
    // A transition line, within the flood limit.
    void Emit(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Output(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Reports the lines held back, one second after the first of them.
    void RollFloodWindow();

    std::atomic<bool> m_sessionActive{false};
    std::atomic<bool> m_inRealtime{false};
    std::atomic<int32_t> m_sessionType{-1};
    std::atomic<uint8_t> m_gamePhase{255};
    std::atomic<int8_t> m_playerControl{-2};
    bool m_realtimeGrace = false;
    int64_t m_realtimeGraceDeadline = 0;

    // Transition memory: never reset, so a reconnection logs only what changed in between.
    uint8_t m_prevOptionsLocation = 255;
    bool m_prevInRealtime = false;
    uint8_t m_prevGamePhase = 255;
    int32_t m_prevSession = -1;
    int8_t m_prevControl = -2;
    uint8_t m_prevPitState = 255;
    char m_prevVehicle[64] = {};
    char m_prevTrack[64] = {};
    char m_prevOptionsPage[32] = {};
    float m_prevSteeringRange = -1.0f;
    bool m_prevPlayerHasVehicle = false;
    int32_t m_prevNumVehicles = -1;
    uint32_t m_prevEventState[16] = {};
    bool m_startupLogged = false;
    int64_t m_lastStartupLog = 0;

    // Flood limit of the transition lines: a bucket of line tokens refilled with the clock.
    int64_t m_nowNs = 0;
    bool m_floodStarted = false;
    double m_floodTokens = 0.0;
    int64_t m_floodRefillNs = 0;
    unsigned m_heldBack = 0;
    int64_t m_heldSince = 0;

    LineSink m_sink;
};
