#pragma once
// A game in a test's hands: the test writes the block and the game-state values the loop reads,
// and says when the game comes, goes and sends frames. Staleness follows the loop's fake clock.
#include "game/SharedMemoryLayout.h"
#include "game/TelemetrySource.h"

#include <cstring>
#include <memory>

class FakeTelemetrySource final : public ITelemetrySource {
public:
    explicit FakeTelemetrySource(const int64_t& nowNs) : m_now(nowNs), m_block(std::make_unique<SharedDataBlock>()) {
        std::memset(m_block.get(), 0, sizeof(SharedDataBlock));
    }

    // The script's side.
    SharedDataBlock& Block() { return *m_block; }
    // One car on track, the player's, driven by the player.
    void SeatPlayer(const char* vehicle, const char* cls, const char* track = "Test Track") {
        SharedDataBlock& b = *m_block;
        std::strncpy(b.mScoring.mTrackName, track, sizeof b.mScoring.mTrackName - 1);
        b.mScoring.mNumVehicles = 1;
        b.mPlayerHasVehicle = 1;
        b.mPlayerVehicleIndex = 0;
        VehicleScoring& s = b.mVehicleScoring[0];
        std::strncpy(s.mVehicleName, vehicle, sizeof s.mVehicleName - 1);
        std::strncpy(s.mVehicleClass, cls, sizeof s.mVehicleClass - 1);
        s.mIsPlayer = 1;
        s.mControl = kControlPlayer;
    }
    void NewFrame() { m_lastFrameNs = m_now; }  // the player's telemetry changed just now
    bool present = true;                        // a game is running that Connect can find
    bool inRealtime = false;
    int32_t sessionType = 10;
    uint8_t gamePhase = 5;
    int8_t playerControl = 0;
    int connectCalls = 0;

    // The loop's side.
    bool Connect() override {
        ++connectCalls;
        m_connected = present;
        return m_connected;
    }
    bool IsConnected() override {
        if (!present) m_connected = false;
        return m_connected;
    }
    bool CopyTelemetry(SharedDataBlock& dst) override {
        if (!m_connected) return false;
        std::memcpy(&dst, m_block.get(), sizeof(SharedDataBlock));
        return inRealtime;
    }
    bool IsStale(int ms) const override { return m_now - m_lastFrameNs > static_cast<int64_t>(ms) * 1000000; }
    bool InRealtime() const override { return inRealtime; }
    int32_t SessionType() const override { return sessionType; }
    uint8_t GamePhase() const override { return gamePhase; }
    int8_t PlayerControl() const override { return playerControl; }

private:
    const int64_t& m_now;
    std::unique_ptr<SharedDataBlock> m_block;
    bool m_connected = false;
    int64_t m_lastFrameNs = INT64_MIN / 2;
};
