/*
 * Finds the game's shared data, copies it for the caller and notices when the source has gone.
 * Connect tries the bridge file first and then the plain game objects; CopyTelemetry copies from
 * whichever was opened and feeds the state tracker and the staleness time. IsConnected looks for
 * signs that the source ended. These calls and Disconnect hold m_mutex around the mapping, the
 * lock and the bookkeeping, and the helpers they use expect it to be held. A lost source passes
 * through Lose to ReleaseAll, after which Connect can start over.
 */
#include "game/GameConnector.h"

#include "game/GamePresence.h"
#include "logging/Logger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

// CopyGameRegions writes a terminator right behind the text, so the longest text must leave one
// byte free.
constexpr size_t kMaxResultsText = kResultsStreamSize - 1;  // room for the NUL inside the area

// Wall clock, comparable with the Unix time another process stores in the bridge header. It can
// jump, so it is used for the age of a heartbeat and not for timeouts.
int64_t UnixNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Monotonic clock for intervals; changes to the system time do not disturb the timeouts.
int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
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
    // Starts from default names and not from the object at hand, so suffixes do not pile up over
    // several calls.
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
    // Without a player record the car fields keep their defaults, and playerHasCar tells the
    // tracker whether they mean anything.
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

GameConnector::GameConnector(GameObjectNames names)
    : m_names(std::move(names)), m_clock(&SteadyNowNs), m_wallClock(&UnixNowNs) {
    // Staging buffer for CopyFromBridge, allocated once so that copying needs no allocation.
    // Connect chooses the bridge source under the same condition, so the buffer exists whenever
    // that source is active.
    if (BridgeSupported()) m_bridgeCopy = std::make_unique<SharedDataBlock>();
}

GameConnector::~GameConnector() { Disconnect(); }

void GameConnector::SetTransitionSink(GameStateTracker::LineSink sink) {
    // The tracker is updated under this mutex in CopyTelemetry, so its sink must not be swapped in
    // the middle of an update.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.SetLineSink(std::move(sink));
}

bool GameConnector::CheckLegacyPlugin() {
    // Tests only that the object exists; it is not opened, and the connection does not depend on
    // the answer.
    if (!NamedMapping::Exists(m_names.legacyPlugin)) return false;
    Logger::Instance().Log(
        "[Warning] Legacy rFactor 2 Shared Memory Plugin detected. This may conflict with LMU 1.2 data.");
    return true;
}

// Returns the connection to its unconnected state; the caller holds m_mutex. The memory of what
// was already logged is left alone, so a retry loop that passes through here does not repeat its
// messages.
void GameConnector::ReleaseAll() {
    m_dataMapping.Close();
    m_dataSize = 0;
    m_gameWindow = 0;
    m_lock.Release();
    m_lockless = false;
    m_source.exchange(GameSource::None);
    m_connected.exchange(false);
    m_presenceChecked = false;
}

void GameConnector::Lose(const char* reason) {
    // The reason is stored and logged before the release, because it may describe the mapping and
    // source that ReleaseAll resets.
    m_disconnectReason = reason;
    Logger::Instance().Log("[GameConnector] Disconnected: %s", reason);
    ReleaseAll();
}

std::string GameConnector::LastDisconnectReason() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_disconnectReason;
}

bool GameConnector::Connect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connected.load()) return true;
    // Clears what a failed earlier attempt may have left open before the new one starts.
    ReleaseAll();
    // The bridge comes first; any failure there, including a stale file, falls through to the
    // plain objects.
    if (BridgeSupported() && ConnectBridge()) {
        m_source.exchange(GameSource::Bridge);
        m_dataSize = kBridgeFileSize;
    } else if (ConnectGameObjects()) {
        m_source.exchange(PlainGameSource());
        m_dataSize = kGameDataSize;
    } else {
        return false;
    }
    m_connected.exchange(true);
    // Starts the staleness period anew, so a fresh connection is not judged by the last update of
    // an earlier one.
    m_lastUpdate.exchange(Now());
    Logger::Instance().Log("[GameConnector] Connected to LMU Shared Memory.");
    Logger::Instance().Log("[GameConnector] Reading %s.", GameSourceName(m_source.load(), m_names).c_str());
    return true;
}

// Objects another user owns are never read (they could steer this user's wheel); said once per
// object and owner. False (after saying so) when `opened` is ForeignOwner.
bool GameConnector::Trusted(NamedMapping::Result opened, const std::string& name, uint32_t owner) {
    if (opened != NamedMapping::Result::ForeignOwner) return true;
    // The key joins name and owner, so the same object under a different owner is reported again.
    const std::string key = name + " " + std::to_string(owner);
    if (key != m_lastUntrusted) {
        m_lastUntrusted = key;
        Logger::Instance().Log(
            "[GameConnector] Ignoring /dev/shm/%s: it belongs to user %u, not to you or root, "
            "so another user could steer your wheel through it.",
            name.c_str(), owner);
    }
    return false;
}

bool GameConnector::ConnectBridge() {
    const std::string& name = m_names.bridge;
    const NamedMapping::Result opened = m_dataMapping.OpenReadOnly(name, kBridgeFileSize);
    int problem = -1;
    if (opened == NamedMapping::Result::NotFound) {
        // With the file gone, the next one is judged afresh: its problems are logged again and its
        // heartbeat is not compared with that of the old file.
        m_lastBridgeProblem = -1;
        m_bridgeBeatSeen = false;
        return false;
    }
    if (!Trusted(opened, name, m_dataMapping.Owner())) return false;
    BridgeHeader header{};
    if (opened == NamedMapping::Result::Ok && m_dataMapping.ReadAt(0, &header, sizeof(header))) {
        // The check reads header fields only, so a local copy will do, paired with the size of the
        // real object. Working on a copy also means the fields cannot change between the checks.
        const BridgeCheck check = BridgeCheckHeader(&header, m_dataMapping.ObjectSize());
        if (check == BridgeCheck::Ok) return ConnectLiveBridge(header);
        problem = static_cast<int>(check);
        if (problem != m_lastBridgeProblem) {
            Logger::Instance().Log("[GameConnector] Ignoring /dev/shm/%s: %s.", name.c_str(), BridgeCheckText(check));
        }
    } else {
        // Adding 100 keeps open failures apart from the BridgeCheck codes, which run from 0 to 4,
        // because both share m_lastBridgeProblem.
        problem = 100 + static_cast<int>(opened);
        if (problem != m_lastBridgeProblem) {
            Logger::Instance().Log("[GameConnector] Cannot read /dev/shm/%s (%s, error code %lu).", name.c_str(),
                                   opened == NamedMapping::Result::OpenFailed ? "open failed"
                                                                              : "shorter than the bridge format",
                                   m_dataMapping.LastError());
        }
    }
    // Remembering the problem limits the log to one line until the kind of problem changes.
    m_lastBridgeProblem = problem;
    m_dataMapping.Close();
    return false;
}

// A bridge file of the right format. A bridge that crashed leaves its file: an old heartbeat is
// refused at once, a recent one has to be seen moving.
bool GameConnector::ConnectLiveBridge(BridgeHeader& header) {
    const int64_t ageNs = m_wallClock() - BridgeHeartbeatUnixNs(&header);
    const uint64_t beat = BridgeHeartbeat(&header);
    // An age from just over -1 s to just under 2 s counts as recent. The negative side allows for
    // a wall clock that was read slightly before the bridge stored its beat or was set back a
    // little.
    const bool recent = ageNs > -1000000000LL && ageNs < 2000000000LL;
    if (recent && BridgeBeatMoves(beat)) {
        m_lastBridgeProblem = -1;
        m_lastStaleBeat = UINT64_MAX;
        // Starts the silence timer that GoneReason compares with kBridgeSilenceNs.
        m_lastHeartbeatChangeNs = Now();
        uint32_t slot = 0;
        uint64_t sequence = 0;
        // The header is read again because the watch may have taken a while and another slot may
        // be current. If nothing is published yet or the slot is being written, seeding is skipped
        // and the connection still stands.
        if (m_dataMapping.ReadAt(0, &header, sizeof(header)) && BridgePublishedSlot(header, slot, sequence)) {
            SeedState(FileBlockSource(m_dataMapping, kBridgeSlotOffset[slot]));
        }
        return true;
    }
    // The top bit separates the two messages for one beat value: beat 16 gives 16 when old, and 16
    // with bit 63 set when recent but not moving. A file that passes from one state to the other
    // is thus reported once for each.
    const uint64_t staleKey = beat ^ (recent ? 1ull << 63 : 0);
    if (staleKey != m_lastStaleBeat) {
        m_lastStaleBeat = staleKey;
        const char* name = m_names.bridge.c_str();
        if (recent) {
            Logger::Instance().Log(
                "[GameConnector] Ignoring /dev/shm/%s: its heartbeat does not move (rimtor-bridge.exe hangs, "
                "or it crashed and left the file behind).",
                name);
        } else {
            Logger::Instance().Log(
                "[GameConnector] Ignoring /dev/shm/%s: its heartbeat is %.0f s old (rimtor-bridge.exe is not "
                "running; the file is left over from a crash and can be deleted).",
                name, static_cast<double>(ageNs) / 1e9);
        }
    }
    m_dataMapping.Close();
    return false;
}

// True once the heartbeat differs from the one an earlier attempt saw, or moves within a short
// watch. Leaves the newest beat in m_lastHeartbeat.
bool GameConnector::BridgeBeatMoves(uint64_t beat) {
    // A beat that changed since an earlier attempt proves the bridge alive without any waiting, so
    // the watch below is needed for a first sighting or an unchanged beat.
    const bool moved = m_bridgeBeatSeen && beat != m_lastHeartbeat;
    m_bridgeBeatSeen = true;
    m_lastHeartbeat = beat;
    if (moved) return true;
    constexpr int kStepUs = 500;
    // Sleeps in 0.5 ms steps while Connect holds m_mutex, so other calls that need the mutex wait
    // as long as this watch lasts.
    for (int waited = 0; waited < kBridgeBeatWatchUs; waited += kStepUs) {
        std::this_thread::sleep_for(std::chrono::microseconds(kStepUs));
        uint64_t now = 0;
        // A failed read means the file no longer holds a header, which counts as not alive.
        if (!m_dataMapping.ReadAt(offsetof(BridgeHeader, heartbeat), &now, sizeof(now))) return false;
        if (now != beat) {
            m_lastHeartbeat = now;
            return true;
        }
    }
    return false;
}

bool GameConnector::ConnectGameObjects() {
    const NamedMapping::Result opened = m_dataMapping.OpenReadOnly(m_names.data, kGameDataSize);
    if (!Trusted(opened, m_names.data, m_dataMapping.Owner())) {
        ReleaseAll();
        return false;
    }
    switch (opened) {
        case NamedMapping::Result::Ok:
            // A successful open resets both markers, so the same trouble is reported again if it
            // returns later.
            m_lastRefusedSize = SIZE_MAX;
            m_lastOpenError = 0;
            break;
        case NamedMapping::Result::NotFound: return false;  // the game is not running
        case NamedMapping::Result::TooSmall:
            // Reading past the end of a short object would fault the whole program; the loop
            // retries every 2 s, so say it once per size seen.
            if (m_dataMapping.ObjectSize() != m_lastRefusedSize) {
                m_lastRefusedSize = m_dataMapping.ObjectSize();
                Logger::Instance().LogFile(
                    "[GameConnector] Shared memory %s is %zu bytes, expected at least %zu. Not connecting.",
                    m_names.data.c_str(), m_dataMapping.ObjectSize(), kGameDataSize);
            }
            ReleaseAll();
            return false;
        case NamedMapping::Result::OpenFailed:
        case NamedMapping::Result::ForeignOwner:
            // Present but not readable by us: worth one line, not one per retry.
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
    // The lock is settled before the connection is announced, as CopyUnderGameLock needs either a
    // valid lock or the lockless mode.
    if (!OpenGameLock()) {
        ReleaseAll();
        return false;
    }
    // The handle lets GoneReason check for the game's end. Zero leaves m_gameWindow unset, and
    // CopyTelemetry fills it in later.
    uint64_t window = 0;
    if (m_dataMapping.ReadAt(offsetof(SharedDataBlock, mGeneric.mGameWindow), &window, sizeof(window)) && window != 0) {
        m_gameWindow = window;
    }
    // The plain object is the block itself, hence base 0; the bridge file has a header page and
    // slots in front of its data.
    SeedState(FileBlockSource(m_dataMapping, 0));
    return true;
}

bool GameConnector::OpenGameLock() {
    if (ReaderCreatesGameLock()) {
        // Opened in a local object and then moved, so m_lock receives the finished result in one
        // step.
        SharedMemoryLock created;
        created.Open(m_names.lockData, m_names.lockEvent);
        m_lock = std::move(created);
        if (!m_lock.valid) Logger::Instance().Log("[GameConnector] Failed to init LMU Shared Memory Lock");
        return m_lock.valid;
    }
    SharedMemoryLock found;
    uint32_t owner = 0;
    switch (found.OpenExisting(m_names.lockData, m_names.lockEvent, &owner)) {
        case SharedMemoryLock::Found::Ok: m_lock = std::move(found); return true;
        case SharedMemoryLock::Found::Missing:
            // The lock objects belong to whoever writes the data; making them here would leave them
            // behind in /dev/shm. Without them the copy is taken as it comes: every count in it is
            // clamped, and a copy that overlapped a write can only mix two of the writer's frames.
            m_lockless = true;
            if (!m_locklessReported) {
                m_locklessReported = true;
                Logger::Instance().Log(
                    "[GameConnector] %s has no lock objects (%s, %s): reading it without the game's lock.",
                    m_names.data.c_str(), m_names.lockData.c_str(), m_names.lockEvent.c_str());
            }
            return true;
        case SharedMemoryLock::Found::ForeignOwner:
            // Called for its log line; the result is known to be false for this value.
            Trusted(NamedMapping::Result::ForeignOwner, m_names.lockData + " or " + m_names.lockEvent, owner);
            return false;
        case SharedMemoryLock::Found::Failed:
            Logger::Instance().Log("[GameConnector] Failed to init LMU Shared Memory Lock");
            return false;
    }
    return false;
}

// Seeds the published state from the few fields it needs, read straight from the source.
void GameConnector::SeedState(const GameBlockSource& src) {
    ScoringInfo scoring{};
    // Three neighbouring one-byte fields fetched in one read, which depends on their staying
    // adjacent and in this order in SharedDataBlock.
    uint8_t cars[3] = {};  // mActiveVehicles, mPlayerVehicleIndex, mPlayerHasVehicle
    if (!src.Read(offsetof(SharedDataBlock, mScoring), &scoring, sizeof(scoring)) ||
        !src.Read(offsetof(SharedDataBlock, mActiveVehicles), cars, sizeof(cars))) {
        // A source that cannot supply both parts leaves the tracker unseeded; the next successful
        // copy updates it anyway.
        return;
    }
    GameStateInput seed;
    seed.trackName = scoring.mTrackName;
    seed.inRealtime = scoring.mInRealtime != 0;
    seed.session = scoring.mSession;
    seed.gamePhase = scoring.mGamePhase;
    const uint8_t index = cars[1];
    int8_t control = 0;
    // The index is checked against the array size before it becomes an offset. If the flag, the
    // index or the read fails, the seed simply has no car, while track and session are still used.
    if (cars[2] && index < kMaxVehicles &&
        src.Read(offsetof(SharedDataBlock, mVehicleScoring) + index * sizeof(VehicleScoring) +
                     offsetof(VehicleScoring, mControl),
                 &control, sizeof(control))) {
        seed.playerHasCar = true;
        seed.control = control;
    }
    m_state.Seed(seed);
}

void GameConnector::Disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseAll();
}

const char* GameConnector::ShrankReason() {
    // Formats into a member buffer, so the returned pointer stays valid after the call, until the
    // next call overwrites it. It needs the source and the mapping as they were, hence before
    // ReleaseAll.
    std::snprintf(m_reasonText, sizeof(m_reasonText), "the file shrank (%s is now %zu bytes; its writer cut it short)",
                  (m_source.load() == GameSource::Bridge ? m_names.bridge : m_names.data).c_str(),
                  m_dataMapping.CurrentSize());
    return m_reasonText;
}

// Null while the source is still there.
const char* GameConnector::GoneReason() {
    const int64_t now = Now();
    // The size, name and game checks run on the first call after a connect and then once per
    // interval, while the bridge heartbeat below is read on every call.
    const bool presenceDue = !m_presenceChecked || now - m_lastPresenceCheckNs >= kPresenceCheckIntervalNs;
    if (presenceDue) {
        m_presenceChecked = true;
        m_lastPresenceCheckNs = now;
        // Compares with the size required at connect time, so a file that merely grew is still
        // accepted.
        if (m_dataMapping.CurrentSize() < m_dataSize) return ShrankReason();
    }
    if (m_source.load() != GameSource::Bridge) {
        return presenceDue && GameHasGone(m_dataMapping, m_gameWindow) ? GameGoneReason() : nullptr;
    }
    if (presenceDue && !m_dataMapping.StillNamed()) return "the bridge removed its file (the game ended)";
    uint64_t beat = 0;
    if (!m_dataMapping.ReadAt(offsetof(BridgeHeader, heartbeat), &beat, sizeof(beat))) return ShrankReason();
    // Any difference counts as life, not just an increase, so a counter that starts again from a
    // lower value is accepted too.
    if (beat != m_lastHeartbeat) {
        m_lastHeartbeat = beat;
        m_lastHeartbeatChangeNs = now;
        return nullptr;
    }
    return now - m_lastHeartbeatChangeNs > kBridgeSilenceNs
               ? "the bridge's heartbeat stopped (rimtor-bridge.exe ended or hangs)"
               : nullptr;
}

bool GameConnector::IsConnected() {
    // The first test avoids the mutex when there is no connection; the second is needed because
    // another thread may have disconnected while this one waited.
    if (!m_connected.load()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected.load()) return false;
    // Asking has an effect: a source found gone is released here, and its reason is kept for
    // LastDisconnectReason.
    if (const char* reason = GoneReason()) {
        Lose(reason);
        return false;
    }
    return m_source.load() == GameSource::Bridge || (m_dataMapping.IsOpen() && (m_lock.valid || m_lockless));
}

namespace {

// Reads `len` bytes at `offset` of the source into the same place of `dst` (one layout).
bool Take(const GameBlockSource& src, SharedDataBlock& dst, size_t offset, size_t len) {
    // A zero length succeeds without a read, as with no vehicles or an empty results text.
    return len == 0 || src.Read(offset, reinterpret_cast<char*>(&dst) + offset, len);
}

}  // namespace

// Copies the generic part first and then just the regions whose event flags are set, so the others
// keep what dst held before. On false, dst may be partly overwritten and must not be taken as one
// frame.
bool CopyGameRegions(const GameBlockSource& src, SharedDataBlock& dst, CopyScope scope) {
    if (!Take(src, dst, offsetof(SharedDataBlock, mGeneric), sizeof(GenericInfo))) return false;
    // The flags as copied: a source that changes under us (the bridge's slot) is read only once.
    const uint32_t* events = dst.mGeneric.mEventState;

    if (events[SME_UPDATE_SCORING] != 0) {
        // The scoring record and the results' size lie side by side: one read.
        if (!Take(src, dst, offsetof(SharedDataBlock, mScoring),
                  offsetof(SharedDataBlock, mVehicleScoring) - offsetof(SharedDataBlock, mScoring))) {
            return false;
        }
        // Every count from the game is read once and clamped to its array before it is used.
        const int32_t numVehicles = std::clamp<int32_t>(dst.mScoring.mNumVehicles, 0, kMaxVehicles);
        // The clamped count is written back, so later readers of dst can loop over it without
        // leaving the array; -1 becomes 0 and an oversized count becomes kMaxVehicles.
        dst.mScoring.mNumVehicles = numVehicles;
        const uint64_t textSize = std::min<uint64_t>(dst.mResultsStreamSize, kMaxResultsText);
        dst.mResultsStreamSize = textSize;
        if (!Take(src, dst, offsetof(SharedDataBlock, mVehicleScoring), numVehicles * sizeof(VehicleScoring)) ||
            !Take(src, dst, offsetof(SharedDataBlock, mResultsStream), textSize)) {
            return false;
        }
        // Text shorter than the previous one leaves old bytes behind it, and the terminator hides
        // them.
        dst.mResultsStream[textSize] = '\0';
        // The copied pointers belong to the writer's address space, so they are pointed at the
        // arrays inside dst.
        dst.mScoring.mVehicleScoringPtr = dst.mVehicleScoring;
        dst.mScoring.mResultsStreamPtr = dst.mResultsStream;
    }

    if (events[SME_UPDATE_TELEMETRY] != 0) {
        // mActiveVehicles, mPlayerVehicleIndex, mPlayerHasVehicle
        if (!Take(src, dst, offsetof(SharedDataBlock, mActiveVehicles), 3)) return false;
        const uint8_t active = std::min<uint8_t>(dst.mActiveVehicles, kMaxVehicles);
        dst.mActiveVehicles = active;
        constexpr size_t kRecords = offsetof(SharedDataBlock, mVehicleTelemetry);
        // With the narrower scope only the player's telemetry record is fetched, and the other
        // records in dst keep older contents. An index at or beyond the active count fetches no
        // record.
        if (scope == CopyScope::Everything) {
            if (!Take(src, dst, kRecords, active * sizeof(VehicleTelemetry))) return false;
        } else if (dst.mPlayerHasVehicle && dst.mPlayerVehicleIndex < active) {
            // The index as copied: a source that changes under us selects the record it named.
            const uint8_t i = dst.mPlayerVehicleIndex;
            if (!Take(src, dst, kRecords + i * sizeof(VehicleTelemetry), sizeof(VehicleTelemetry))) return false;
        }
    }

    // Entering, leaving and a path update all refresh the same paths region, so one flag is enough
    // to copy it.
    if (events[SME_ENTER] != 0 || events[SME_EXIT] != 0 || events[SME_UPDATE_PATHS] != 0) {
        if (!Take(src, dst, offsetof(SharedDataBlock, mPaths), kPathsSize)) return false;
    }
    return true;
}

GameConnector::Copy GameConnector::CopyUnderGameLock(SharedDataBlock& dst) {
    const FileBlockSource src(m_dataMapping, 0);
    if (m_lockless) return CopyGameRegions(src, dst, m_copyScope) ? Copy::Done : Copy::Shrank;
    const int64_t lockStart = Now();
    // Once the lock has been busy longer than kLockBusyTryOnceNs, the wait budget drops to zero. A
    // caller that polls then loses no time on every call, yet still takes the lock as soon as it
    // is free.
    const bool longBusy = m_lockBusy && lockStart - m_lockBusySinceNs > kLockBusyTryOnceNs;
    const bool locked = TryGameLock(*m_lock.data, longBusy ? 0 : kLockTryBudgetNs);
    const int64_t waited = Now() - lockStart;
    if (waited > m_longestLockWaitNs.load()) m_longestLockWaitNs.exchange(waited);
    if (!locked) {
        // The lock is the game's: a holder that stopped (killed mid-write) is waited out, never
        // overruled; it is only said once, so the user knows why the wheel has gone quiet.
        if (!m_lockBusy) {
            m_lockBusy = true;
            // Records the start of the first failed attempt, so the reported duration includes the
            // time spent waiting in it.
            m_lockBusySinceNs = lockStart;
        } else if (!m_lockBusyReported && Now() - m_lockBusySinceNs >= kLockBusyReportNs) {
            m_lockBusyReported = true;
            Logger::Instance().Log(
                "[GameConnector] The game's lock has been busy for %.1f s (is the game hanging?); still waiting for "
                "it.",
                static_cast<double>(Now() - m_lockBusySinceNs) / 1e9);
        }
        return Copy::Skipped;
    }
    if (m_lockBusyReported) {
        Logger::Instance().Log("[GameConnector] The game's lock is free again after %.1f s.",
                               static_cast<double>(Now() - m_lockBusySinceNs) / 1e9);
    }
    // Any success ends the busy period, so the next one is timed and reported anew.
    m_lockBusy = false;
    m_lockBusyReported = false;
    const bool whole = CopyGameRegions(src, dst, m_copyScope);
    // Released before the result is judged, so a source that shrank does not leave the game's lock
    // held.
    ReleaseGameLock(*m_lock.data, m_lock.event);
    return whole ? Copy::Done : Copy::Shrank;
}

// No lock crosses the Wine boundary: the bridge publishes whole slots, and a copy that overlapped
// a rewrite of its slot (the bridge lapped us twice) is taken once more. The file is read, not
// mapped, so that whoever truncates it cannot fault this process.
GameConnector::Copy GameConnector::CopyFromBridge(SharedDataBlock& dst) {
    SharedDataBlock& slotCopy = *m_bridgeCopy;
    // Three attempts without a pause between them; a slot found mid-write uses up one as well.
    // After that the update is skipped and the connection stays.
    for (int attempt = 0; attempt < 3; ++attempt) {
        BridgeHeader header;
        if (!m_dataMapping.ReadAt(0, &header, sizeof(header))) return Copy::Shrank;
        uint32_t slot = 0;
        uint64_t sequence = 0;
        if (!BridgePublishedSlot(header, slot, sequence)) continue;
        if (!CopyGameRegions(FileBlockSource(m_dataMapping, kBridgeSlotOffset[slot]), slotCopy, m_copyScope)) {
            return Copy::Shrank;
        }
        // Keeps the second read of the sequence after the copy, since a check made too early could
        // miss a write that began during it.
        std::atomic_thread_fence(std::memory_order_acquire);
        uint64_t after = 0;
        if (!m_dataMapping.ReadAt(offsetof(BridgeHeader, sequence) + slot * sizeof(uint64_t), &after, sizeof(after))) {
            return Copy::Shrank;
        }
        // An unchanged sequence shows that the slot was not rewritten during the copy. Data passes
        // from the staging buffer to dst only now, so a mixed copy does not reach the caller's
        // block.
        if (after == sequence) {
            CopyGameRegions(slotCopy, dst, m_copyScope);
            return Copy::Done;
        }
    }
    return Copy::Skipped;
}

// Returns whether the player is in realtime, not whether a copy was made: false may come with a
// freshly filled dst, for example in the menus.
bool GameConnector::CopyTelemetry(SharedDataBlock& dst) {
    if (!m_connected.load()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected.load()) return false;
    const bool bridge = m_source.load() == GameSource::Bridge;
    if (!bridge && (!m_dataMapping.IsOpen() || !(m_lock.valid || m_lockless))) return false;
    const Copy copy = bridge ? CopyFromBridge(dst) : CopyUnderGameLock(dst);
    if (copy == Copy::Shrank) {
        // The argument is built before Lose runs, while the mapping and source it names are still
        // there.
        Lose(ShrankReason());
        return false;
    }
    if (copy == Copy::Skipped) {
        // A skipped copy is counted and leaves m_lastUpdate untouched, so a long row of them makes
        // IsStale report true.
        m_skippedCopies.fetch_add(1);
        return false;
    }
    // The game may publish its window after its data: the newest handle tells when it ends.
    if (dst.mGeneric.mGameWindow != 0) m_gameWindow = dst.mGeneric.mGameWindow;

    // Staleness: the data counts as updating while the player's game time moves or the wheel
    // turns (a paused game with the wheel moving still updates); without a car it always does.
    const int64_t now = Now();
    if (!dst.mPlayerHasVehicle) {
        m_lastUpdate.exchange(now);
    } else if (const VehicleTelemetry* t = PlayerTelemetry(dst)) {
        const double elapsed = t->mElapsedTime;
        const double steering = t->mSteeringRaw;
        // The negated equality lets a NaN time count as a change. Steering is compared with the
        // value at the last refresh, so slow motion adds up: with the time standing still, steps
        // of 0.00004 pass the threshold on the third call.
        if (!(elapsed == m_lastElapsedTime) || std::fabs(steering - m_lastSteering) > 0.0001) {
            m_lastElapsedTime = elapsed;
            m_lastSteering = steering;
            m_lastUpdate.exchange(now);
        }
    }

    // Runs after each completed copy, stale or not, so changes of state are followed in a paused
    // game too.
    m_state.Update(GameStateInputFrom(dst), now);
    return m_state.InRealtime();
}

// Takes no mutex, as it reads two atomics. Without a connection the data counts as stale. The
// elapsed time is cut to whole milliseconds, so 100.9 ms is not yet stale for a limit of 100.
bool GameConnector::IsStale(int ms) const {
    if (!m_connected.load()) return true;
    const int64_t elapsedMs = (Now() - m_lastUpdate.load()) / 1000000;
    return elapsedMs > ms;
}
