#include "game/GameConnector.h"

#include "logging/Logger.h"
#include "game/GamePresence.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kMaxResultsText = kResultsStreamSize - 1;  // room for the NUL inside the area

int64_t UnixNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string GameSourceName(GameSource source, const GameObjectNames& names) {
    switch (source) {
        case GameSource::None: return "nothing";
        case GameSource::GameObjects: return "the game's shared memory (" + names.data + ")";
        case GameSource::Bridge: return "the game through the Proton bridge (/dev/shm/" + names.bridge + ")";
        case GameSource::MirrorFile: return "a shared-memory file (/dev/shm/" + names.data + ")";
    }
    return "nothing";
}

GameObjectNames GameObjectNames::WithSuffix(const std::string& suffix) {
    GameObjectNames n;
    n.data += suffix;
    n.lockData += suffix;
    n.lockEvent += suffix;
    n.legacyPlugin += suffix;
    n.bridge += suffix;
    return n;
}

GameStateInput GameStateInputFrom(const SharedDataBlock& b) {
    GameStateInput in;
    in.eventState = b.mGeneric.mEventState;
    in.optionsLocation = b.mGeneric.mOptionsLocation;
    in.optionsPage = b.mGeneric.mOptionsPage;
    in.trackName = b.mScoring.mTrackName;
    in.inRealtime = b.mScoring.mInRealtime != 0;
    in.gamePhase = b.mScoring.mGamePhase;
    in.session = b.mScoring.mSession;
    in.numVehicles = b.mScoring.mNumVehicles;
    in.playerHasVehicle = b.mPlayerHasVehicle != 0;
    if (const VehicleScoring* s = PlayerScoring(b)) {
        const VehicleTelemetry* t = PlayerTelemetry(b);
        in.playerHasCar = true;
        in.control = s->mControl;
        in.pitState = s->mPitState;
        in.vehicleName = s->mVehicleName;
        in.steeringRange = t->mPhysicalSteeringWheelRange;
    }
    return in;
}

namespace {
GameObjectNames& InstanceNames() {
    static GameObjectNames names;
    return names;
}
}  // namespace

void GameConnector::SetInstanceNames(GameObjectNames names) { InstanceNames() = std::move(names); }

GameConnector& GameConnector::Instance() {
    static GameConnector instance(InstanceNames());
    return instance;
}

GameConnector::GameConnector(GameObjectNames names) : m_names(std::move(names)), m_clock(&SteadyNowNs), m_wallClock(&UnixNowNs) {}

GameConnector::~GameConnector() { Disconnect(); }

void GameConnector::SetTransitionSink(GameStateTracker::LineSink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.SetLineSink(std::move(sink));
}

bool GameConnector::CheckLegacyPlugin() {
    if (!NamedMapping::Exists(m_names.legacyPlugin)) return false;
    Logger::Instance().Log("[Warning] Legacy rFactor 2 Shared Memory Plugin detected. This may conflict with LMU 1.2 data.");
    return true;
}

void GameConnector::ReleaseAll() {
    m_view = nullptr;
    m_dataMapping.Close();
    m_gameWindow = 0;
    m_lock.Release();
    m_source.exchange(GameSource::None);
    m_connected.exchange(false);
    m_presenceChecked = false;
}

std::string GameConnector::LastDisconnectReason() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_disconnectReason;
}

bool GameConnector::Connect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connected.load()) return true;
    ReleaseAll();
    if (BridgeSupported() && ConnectBridge()) {
        m_source.exchange(GameSource::Bridge);
    } else if (ConnectGameObjects()) {
        m_source.exchange(PlainGameSource());
    } else {
        return false;
    }
    m_connected.exchange(true);
    m_lastUpdate.exchange(Now());
    Logger::Instance().Log("[GameConnector] Connected to LMU Shared Memory.");
    Logger::Instance().Log("[GameConnector] Reading %s.", GameSourceName(m_source.load(), m_names).c_str());
    return true;
}

bool GameConnector::ConnectBridge() {
    const std::string& name = m_names.bridge;
    const NamedMapping::Result opened = m_dataMapping.OpenReadOnly(name, kBridgeFileSize);
    int problem = -1;
    if (opened == NamedMapping::Result::NotFound) {
        m_lastBridgeProblem = -1;
        return false;
    }
    if (opened == NamedMapping::Result::Ok) {
        const BridgeCheck check = BridgeCheckHeader(m_dataMapping.Data(), m_dataMapping.Size());
        if (check == BridgeCheck::Ok) {
            // A bridge that crashed leaves its file: only a recent heartbeat counts.
            const int64_t ageNs = m_wallClock() - BridgeHeartbeatUnixNs(m_dataMapping.Data());
            const uint64_t beat = BridgeHeartbeat(m_dataMapping.Data());
            if (ageNs > -1000000000LL && ageNs < 2000000000LL) {
                m_lastBridgeProblem = -1;
                m_lastStaleBeat = UINT64_MAX;
                m_lastHeartbeat = beat;
                m_lastHeartbeatChangeNs = Now();
                BridgeRead read{};
                if (BridgeReadBegin(m_dataMapping.Data(), read)) SeedState(*read.data);
                return true;
            }
            if (beat != m_lastStaleBeat) {
                m_lastStaleBeat = beat;
                Logger::Instance().Log(
                    "[GameConnector] Ignoring /dev/shm/%s: its heartbeat is %.0f s old (rimtor-bridge.exe is not "
                    "running; the file is left over from a crash and can be deleted).",
                    name.c_str(), static_cast<double>(ageNs) / 1e9);
            }
            m_dataMapping.Close();
            return false;
        }
        problem = static_cast<int>(check);
        if (problem != m_lastBridgeProblem) {
            Logger::Instance().Log("[GameConnector] Ignoring /dev/shm/%s: %s.", name.c_str(), BridgeCheckText(check));
        }
    } else {
        problem = 100 + static_cast<int>(opened);
        if (problem != m_lastBridgeProblem) {
            Logger::Instance().Log("[GameConnector] Cannot read /dev/shm/%s (%s, error code %lu).", name.c_str(),
                                   opened == NamedMapping::Result::TooSmall ? "shorter than the bridge format"
                                                                            : "open or map failed",
                                   m_dataMapping.LastError());
        }
    }
    m_lastBridgeProblem = problem;
    m_dataMapping.Close();
    return false;
}

bool GameConnector::ConnectGameObjects() {
    switch (m_dataMapping.OpenReadOnly(m_names.data, kSharedDataBlockSize)) {
        case NamedMapping::Result::Ok:
            m_lastRefusedSize = SIZE_MAX;
            m_lastOpenError = 0;
            break;
        case NamedMapping::Result::NotFound:
            return false;  // the game is not running
        case NamedMapping::Result::TooSmall:
            // Reading past the end of a short object would fault the whole program; the loop
            // retries every 2 s, so say it once per size seen.
            if (m_dataMapping.ObjectSize() != m_lastRefusedSize) {
                m_lastRefusedSize = m_dataMapping.ObjectSize();
                Logger::Instance().LogFile(
                    "[GameConnector] Shared memory %s is %zu bytes, expected at least %zu. Not connecting.",
                    m_names.data.c_str(), m_dataMapping.ObjectSize(), kSharedDataBlockSize);
            }
            ReleaseAll();
            return false;
        case NamedMapping::Result::OpenFailed:
            // Present but not readable by us (e.g. another user's): worth one line, not one per retry.
            if (m_lastOpenError != m_dataMapping.LastError()) {
                m_lastOpenError = m_dataMapping.LastError();
                Logger::Instance().LogFile("[GameConnector] Could not open shared memory %s. Error code %lu",
                                           m_names.data.c_str(), m_dataMapping.LastError());
            }
            ReleaseAll();
            return false;
        case NamedMapping::Result::MapFailed:
            Logger::Instance().Log("[GameConnector] Could not map view of file.");
            Logger::Instance().Log("Error in %s: Code %lu", "MapViewOfFile", m_dataMapping.LastError());
            ReleaseAll();
            return false;
    }
    m_view = static_cast<const SharedDataBlock*>(m_dataMapping.Data());

    SharedMemoryLock newLock;
    newLock.Open(m_names.lockData, m_names.lockEvent);
    m_lock = std::move(newLock);
    if (!m_lock.valid) {
        Logger::Instance().Log("[GameConnector] Failed to init LMU Shared Memory Lock");
        ReleaseAll();
        return false;
    }

    if (m_view->mGeneric.mGameWindow != 0) m_gameWindow = m_view->mGeneric.mGameWindow;
    SeedState(*m_view);
    return true;
}

void GameConnector::SeedState(const SharedDataBlock& view) {
    GameStateInput seed;
    seed.trackName = view.mScoring.mTrackName;
    seed.inRealtime = view.mScoring.mInRealtime != 0;
    seed.session = view.mScoring.mSession;
    seed.gamePhase = view.mScoring.mGamePhase;
    if (const VehicleScoring* s = PlayerScoring(view)) {
        seed.playerHasCar = true;
        seed.control = s->mControl;
    }
    m_state.Seed(seed);
}

void GameConnector::Disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseAll();
}

// Null while the source is still there.
const char* GameConnector::GoneReason() {
    const int64_t now = Now();
    const bool presenceDue = !m_presenceChecked || now - m_lastPresenceCheckNs >= kPresenceCheckIntervalNs;
    if (presenceDue) {
        m_presenceChecked = true;
        m_lastPresenceCheckNs = now;
    }
    if (m_source.load() != GameSource::Bridge) {
        return presenceDue && GameHasGone(m_dataMapping, m_gameWindow) ? GameGoneReason() : nullptr;
    }
    if (presenceDue && !m_dataMapping.StillNamed()) return "the bridge removed its file (the game ended)";
    const uint64_t beat = BridgeHeartbeat(m_dataMapping.Data());
    if (beat != m_lastHeartbeat) {
        m_lastHeartbeat = beat;
        m_lastHeartbeatChangeNs = now;
        return nullptr;
    }
    return now - m_lastHeartbeatChangeNs > kBridgeSilenceNs ? "the bridge's heartbeat stopped (rimtor-bridge.exe ended or hangs)"
                                                            : nullptr;
}

bool GameConnector::IsConnected() {
    if (!m_connected.load()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected.load()) return false;
    if (const char* reason = GoneReason()) {
        m_disconnectReason = reason;
        Logger::Instance().Log("[GameConnector] Disconnected: %s", reason);
        ReleaseAll();
        return false;
    }
    return m_source.load() == GameSource::Bridge || (m_view != nullptr && m_lock.valid);
}

void CopyGameRegions(const SharedDataBlock& src, SharedDataBlock& dst, CopyScope scope) {
    std::memcpy(&dst.mGeneric, &src.mGeneric, sizeof(GenericInfo));
    // The flags as copied: a source that changes under us (the bridge's slot) is read only once.
    const uint32_t* events = dst.mGeneric.mEventState;

    if (events[SME_UPDATE_SCORING] != 0) {
        std::memcpy(&dst.mScoring, &src.mScoring, sizeof(ScoringInfo));
        // Every count from the game is read once and clamped to its array before it is used.
        const int32_t numVehicles = std::clamp<int32_t>(dst.mScoring.mNumVehicles, 0, kMaxVehicles);
        dst.mScoring.mNumVehicles = numVehicles;
        std::memcpy(dst.mVehicleScoring, src.mVehicleScoring, numVehicles * sizeof(VehicleScoring));
        const uint64_t textSize = std::min<uint64_t>(uint64_t(src.mResultsStreamSize), kMaxResultsText);
        std::memcpy(dst.mResultsStream, src.mResultsStream, textSize);
        dst.mResultsStream[textSize] = '\0';
        dst.mResultsStreamSize = textSize;
        dst.mScoring.mVehicleScoringPtr = dst.mVehicleScoring;
        dst.mScoring.mResultsStreamPtr = dst.mResultsStream;
    }

    if (events[SME_UPDATE_TELEMETRY] != 0) {
        const uint8_t active = std::min<uint8_t>(src.mActiveVehicles, kMaxVehicles);
        dst.mActiveVehicles = active;
        dst.mPlayerHasVehicle = src.mPlayerHasVehicle;
        dst.mPlayerVehicleIndex = src.mPlayerVehicleIndex;
        if (scope == CopyScope::Everything) {
            std::memcpy(dst.mVehicleTelemetry, src.mVehicleTelemetry, active * sizeof(VehicleTelemetry));
        } else if (dst.mPlayerHasVehicle && dst.mPlayerVehicleIndex < active) {
            // The index as copied: a source that changes under us selects the record it named.
            const uint8_t i = dst.mPlayerVehicleIndex;
            std::memcpy(&dst.mVehicleTelemetry[i], &src.mVehicleTelemetry[i], sizeof(VehicleTelemetry));
        }
    }

    if (events[SME_ENTER] != 0 || events[SME_EXIT] != 0 || events[SME_UPDATE_PATHS] != 0) {
        std::memcpy(dst.mPaths, src.mPaths, kPathsSize);
    }
}

bool GameConnector::CopyUnderGameLock(SharedDataBlock& dst) {
    const int64_t lockStart = Now();
    const bool locked = AcquireGameLock(*m_lock.data, m_lock.event);
    const int64_t waited = Now() - lockStart;
    if (waited > m_longestLockWaitNs.load()) m_longestLockWaitNs.exchange(waited);
    if (!locked) {
        // The lock is the game's: a holder that stopped (killed mid-write) is waited out, never
        // overruled; it is only said once, so the user knows why the wheel has gone quiet.
        if (!m_lockBusy) {
            m_lockBusy = true;
            m_lockBusySinceNs = lockStart;
        } else if (!m_lockBusyReported && Now() - m_lockBusySinceNs >= kLockBusyReportNs) {
            m_lockBusyReported = true;
            Logger::Instance().Log("[GameConnector] The game's lock has been busy for %.1f s (is the game hanging?); still waiting for it.",
                                   static_cast<double>(Now() - m_lockBusySinceNs) / 1e9);
        }
        return false;
    }
    if (m_lockBusyReported) {
        Logger::Instance().Log("[GameConnector] The game's lock is free again after %.1f s.",
                               static_cast<double>(Now() - m_lockBusySinceNs) / 1e9);
    }
    m_lockBusy = false;
    m_lockBusyReported = false;
    CopyGameRegions(*m_view, dst, m_copyScope);
    ReleaseGameLock(*m_lock.data, m_lock.event);
    return true;
}

// No lock crosses the Wine boundary: the bridge publishes whole slots, and a copy that overlapped
// a rewrite of its slot (the bridge lapped us twice) is taken once more.
bool GameConnector::CopyFromBridge(SharedDataBlock& dst) {
    const void* file = m_dataMapping.Data();
    for (int attempt = 0; attempt < 2; ++attempt) {
        BridgeRead read{};
        if (!BridgeReadBegin(file, read)) continue;
        CopyGameRegions(*read.data, dst, m_copyScope);
        if (BridgeReadValid(file, read)) return true;
    }
    return false;
}

bool GameConnector::CopyTelemetry(SharedDataBlock& dst) {
    if (!m_connected.load()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected.load()) return false;
    const bool bridge = m_source.load() == GameSource::Bridge;
    if (!bridge && (!m_view || !m_lock.valid)) return false;
    if (!(bridge ? CopyFromBridge(dst) : CopyUnderGameLock(dst))) {
        m_skippedCopies.fetch_add(1);
        return false;
    }

    // Staleness: the data counts as updating while the player's game time moves or the wheel
    // turns (a paused game with the wheel moving still updates); without a car it always does.
    const int64_t now = Now();
    if (!dst.mPlayerHasVehicle) {
        m_lastUpdate.exchange(now);
    } else if (const VehicleTelemetry* t = PlayerTelemetry(dst)) {
        const double elapsed = t->mElapsedTime;
        const double steering = t->mSteeringRaw;
        if (!(elapsed == m_lastElapsedTime) || std::fabs(steering - m_lastSteering) > 0.0001) {
            m_lastElapsedTime = elapsed;
            m_lastSteering = steering;
            m_lastUpdate.exchange(now);
        }
    }

    m_state.Update(GameStateInputFrom(dst), now);
    return m_state.InRealtime();
}

bool GameConnector::IsStale(int ms) const {
    if (!m_connected.load()) return true;
    const int64_t elapsedMs = (Now() - m_lastUpdate.load()) / 1000000;
    return elapsedMs > ms;
}
