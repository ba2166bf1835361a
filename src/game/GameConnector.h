#pragma once
// The only component that touches the game's shared memory: opens "LMU_Data" and the game's lock,
// copies the data under that lock into the force loop's local block, keeps the game-state values
// other threads read without locking, and tells whether the game's data has stopped changing.
// On Linux it prefers the Proton bridge's file, which carries the same block without a lock; files
// there are read, never mapped (see NamedMapping::ReadAt), and only this user's or root's.
// It stays passive: whoever owns the loop decides when to call Connect again.
#include "game/BridgeFormat.h"
#include "game/GameBlockSource.h"
#include "game/GameLock.h"
#include "game/GameState.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"
#include "game/TelemetrySource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The names of the game's objects; tests and the simulator may use others so that runs side by
// side do not meet.
struct GameObjectNames {
    std::string data = kSharedMemoryName;
    std::string lockData = kLockDataName;
    std::string lockEvent = kLockEventName;
    std::string legacyPlugin = "$rFactor2SMMP_Telemetry$";
    std::string bridge = kBridgeFileName;

    // The game's names with a suffix appended to each.
    static GameObjectNames WithSuffix(const std::string& suffix);
};

// Where the connected data comes from.
enum class GameSource : uint8_t {
    None,
    GameObjects,  // the game's own named objects (Windows)
    Bridge,       // rimtor-bridge.exe's file in /dev/shm (the game under Proton)
    MirrorFile,   // a plain /dev/shm/LMU_Data with its lock objects (other mirror tools, the simulator)
};
// With the object names actually used (a suffixed test run prints its own).
std::string GameSourceName(GameSource source, const GameObjectNames& names);

// How many cars' telemetry records a copy takes. The program reads only the player's (two thirds
// of a 20-car copy were the other cars' records, at 400 copies a second); the bridge mirrors them
// all for whoever reads its file.
enum class CopyScope : uint8_t { PlayerTelemetry, Everything };

// Copies the regions of `src` that the game flagged as updated into `dst`, every count clamped to
// its array; regions not flagged, and with PlayerTelemetry the other cars' telemetry records,
// keep their contents in `dst`. False when `src` came short (a file that shrank); `dst` then
// holds a part of the copy.
bool CopyGameRegions(const GameBlockSource& src, SharedDataBlock& dst, CopyScope scope);
inline void CopyGameRegions(const SharedDataBlock& src, SharedDataBlock& dst, CopyScope scope) {
    CopyGameRegions(MemoryBlockSource(src), dst, scope);
}

class GameConnector final : public ITelemetrySource {
public:
    // A bridge whose heartbeat stands still this long is taken as gone.
    static constexpr int64_t kBridgeSilenceNs = 250LL * 1000000LL;
    // A bridge file is taken only once its heartbeat is seen moving (a crashed bridge leaves its
    // file with a recent beat): Connect watches it this long. The bridge beats every ~1 ms.
    static constexpr int kBridgeBeatWatchUs = 20000;
    // The force loop never waits for the game: a copy spins for the game's lock this long at most
    // (a game's write is a few tens of microseconds) and is skipped when it is still busy, so a
    // game frozen or killed while holding the lock costs the loop no more; staleness then takes
    // the force to 0. A lock busy for longer than kLockBusyTryOnceNs is tried once per copy.
    static constexpr int64_t kLockTryBudgetNs = 100'000;
    static constexpr int64_t kLockBusyTryOnceNs = 100'000'000;
    // How often IsConnected asks the system whether the game is still there (a system call on
    // every physics tick was a tenth of the loop's work). Short enough that the wheel is at zero
    // within 50 ms of the game going; the bridge's heartbeat, one small read, is checked on every
    // call.
    static constexpr int64_t kPresenceCheckIntervalNs = 25LL * 1000000LL;

    using Clock = int64_t (*)();  // steady-clock nanoseconds

    explicit GameConnector(GameObjectNames names = {});
    ~GameConnector() override;
    GameConnector(const GameConnector&) = delete;
    GameConnector& operator=(const GameConnector&) = delete;

    bool CheckLegacyPlugin();
    bool Connect() override;
    void Disconnect();
    bool IsConnected() override;
    // Returns the in-realtime state after the copy; false when nothing was copied.
    bool CopyTelemetry(SharedDataBlock& dst) override;
    bool IsStale(int ms) const override;

    // Lock-free, for display: where the data comes from (None while disconnected), and why the
    // last connection ended (empty before the first loss).
    GameSource Source() const { return m_source.load(); }
    std::string LastDisconnectReason() const;
    const GameObjectNames& Names() const { return m_names; }

    bool SessionActive() const { return m_state.SessionActive(); }
    bool InRealtime() const override { return m_state.InRealtime(); }
    int32_t SessionType() const override { return m_state.SessionType(); }
    uint8_t GamePhase() const override { return m_state.GamePhase(); }
    int8_t PlayerControl() const override { return m_state.PlayerControl(); }

    // Copies given up because the game's lock was not obtained in time, and the longest time one
    // copy spent acquiring it (nanoseconds).
    uint64_t SkippedCopies() const { return m_skippedCopies.load(); }
    int64_t LongestLockWaitNs() const { return m_longestLockWaitNs.load(); }

    // For tests: a clock to drive staleness and the grace period, and where transition lines go.
    void SetClock(Clock clock) { m_clock = clock; }
    void SetWallClock(Clock unixNs) { m_wallClock = unixNs; }
    void SetTransitionSink(GameStateTracker::LineSink sink);
    void SetCopyScope(CopyScope scope) { m_copyScope = scope; }

private:
    enum class Copy { Done, Skipped, Shrank };

    void ReleaseAll();
    void Lose(const char* reason);
    bool ConnectBridge();
    bool ConnectLiveBridge(BridgeHeader& header);
    bool BridgeBeatMoves(uint64_t beat);
    bool ConnectGameObjects();
    bool OpenGameLock();
    bool Trusted(NamedMapping::Result opened, const std::string& name, uint32_t owner);
    void SeedState(const GameBlockSource& src);
    const char* GoneReason();
    const char* ShrankReason();
    Copy CopyFromBridge(SharedDataBlock& dst);
    Copy CopyUnderGameLock(SharedDataBlock& dst);
    int64_t Now() const { return m_clock(); }

    const GameObjectNames m_names;
    Clock m_clock;
    Clock m_wallClock;
    CopyScope m_copyScope = CopyScope::PlayerTelemetry;

    NamedMapping m_dataMapping;  // the game's data, or the bridge's file
    size_t m_dataSize = 0;       // what it must keep holding
    uint64_t m_gameWindow = 0;
    SharedMemoryLock m_lock;
    bool m_lockless = false;  // a mirror without lock objects: read without the lock
    // The bridge's slot is copied here first, so that a slot rewritten during every attempt never
    // reaches the force loop's block half old, half new.
    std::unique_ptr<SharedDataBlock> m_bridgeCopy;
    std::atomic<bool> m_connected{false};
    std::atomic<GameSource> m_source{GameSource::None};
    mutable std::mutex m_mutex;

    bool m_presenceChecked = false;  // since the connection was made
    int64_t m_lastPresenceCheckNs = 0;
    uint64_t m_lastHeartbeat = 0;
    int64_t m_lastHeartbeatChangeNs = 0;
    bool m_bridgeBeatSeen = false;  // m_lastHeartbeat holds a beat seen by a Connect
    std::string m_disconnectReason;
    char m_reasonText[192] = {};

    double m_lastElapsedTime = -1.0;
    double m_lastSteering = 0.0;
    std::atomic<int64_t> m_lastUpdate{0};
    GameStateTracker m_state;

    std::atomic<uint64_t> m_skippedCopies{0};
    std::atomic<int64_t> m_longestLockWaitNs{0};
    // A game lock that stays busy is reported once, after 2 s of failed copies.
    static constexpr int64_t kLockBusyReportNs = 2'000'000'000;
    bool m_lockBusy = false;
    bool m_lockBusyReported = false;
    int64_t m_lockBusySinceNs = 0;
    size_t m_lastRefusedSize = SIZE_MAX;  // a short mapping is reported once per size seen
    unsigned long m_lastOpenError = 0;    // an unreadable one once per error code
    // An unusable bridge file is reported once per problem, and a stale one once per heartbeat.
    int m_lastBridgeProblem = -1;
    uint64_t m_lastStaleBeat = UINT64_MAX;
    std::string m_lastUntrusted;  // "name uid" of the last object ignored for its owner
    bool m_locklessReported = false;
};

// The watched fields of a copied block, for the state update and the transition logger.
GameStateInput GameStateInputFrom(const SharedDataBlock& block);
