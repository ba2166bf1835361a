// rimtor-sim: plays the game's side of the shared memory for tests and the demo. It creates
// "LMU_Data" and the two lock objects as the game does, takes the game's lock around every write,
// raises the event words, and runs a scripted session over a synthetic lap.
#include "LapModel.h"
#include "SimOptions.h"
#include "SimPlatform.h"

#include "base/Clock.h"
#include "game/GameLock.h"
#include "game/NamedEvent.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

constexpr double kTickSeconds = 0.0025;  // 400 Hz: the game's FFB rate
constexpr int kTicksPerPhysics = 4;      // physics channels at 100 Hz
constexpr int kTicksPerScoring = 40;     // scoring at 10 Hz
// Torque steps: the car stays at one point of the first straight (every other channel constant,
// so no other effect moves the wheel) while both torque channels step through these levels.
constexpr double kStepLapTime = 5.0;  // s into the lap
constexpr double kStepLevelsNm[] = {0.0, 10.0, 0.0, -10.0};
constexpr int kStepHoldPhysicsTicks = 30;     // 0.3 s at 100 Hz
constexpr double kGameFfbPerNm = 1.0 / 25.0;  // as the lap model maps shaft torque to game FFB
constexpr double kSineAmplitudeNm = 10.0;     // --torque-sine: the steps' range as a sine
uint64_t g_gameWindow = 0;                    // what the game publishes as its main window

struct Scene {
    const char* name;
    uint8_t optionsLocation;
    const char* optionsPage;
    bool trackLoaded;
    bool carsPresent;
    bool inGarage;
    bool inRealtime;
    bool driving;  // the lap clock runs
    bool paused;   // game time stands still
    uint8_t gamePhase;
    std::vector<int> entryEvents;
};

struct AiCar {
    const char* name;
    const char* cls;
};

const AiCar kAiCars[] = {
    {"Toyota GR010 Hybrid #7", "Hypercar"},
    {"Porsche 963 #6", "Hypercar"},
    {"Cadillac V-Series.R #2", "Hypercar"},
    {"Peugeot 9X8 #93", "Hypercar"},
    {"Alpine A424 #36", "Hypercar"},
    {"BMW M Hybrid V8 #15", "Hypercar"},
    {"Oreca 07 #22", "LMP2"},
    {"Oreca 07 #28", "LMP2 ELMS"},
    {"Porsche 911 GT3 R #92", "LMGT3"},
    {"Ferrari 296 LMGT3 #55", "LMGT3"},
    {"Corvette Z06 LMGT3.R #81", "LMGT3"},
    {"Aston Martin Vantage AMR #27", "LMGT3"},
    {"McLaren 720S LMGT3 Evo #59", "LMGT3"},
    {"Lexus RC F LMGT3 #78", "LMGT3"},
    {"Ford Mustang LMGT3 #88", "LMGT3"},
    {"Lamborghini Huracan LMGT3 #60", "LMGT3"},
};

void CopyText(char* dst, size_t size, const std::string& src) {
    std::memset(dst, 0, size);
    std::strncpy(dst, src.c_str(), size - 1);
}

class Simulator {
public:
    Simulator(const SimOptions& o, SharedDataBlock& shared, SharedMemoryLock& lock)
        : m_o(o),
          m_stage(std::make_unique<SharedDataBlock>()),
          m_block(*m_stage),
          m_shared(shared),
          m_lock(lock),
          m_model(o.seed, o.steeringRange) {
        std::memcpy(&m_block, &m_shared, sizeof(SharedDataBlock));
    }

    void Enter(const Scene& scene) {
        m_scene = &scene;
        if (!m_o.quiet) std::printf("[sim] %s\n", scene.name), std::fflush(stdout);
        for (int e : scene.entryEvents) Bump(e);
        WriteGeneric(0.0f);
        WriteScoring();
        WriteTelemetry();
        Publish(true, true);
    }

    void Tick(uint64_t tick) {
        const bool physics = tick % kTicksPerPhysics == 0;
        const bool steps = m_steps && m_scene->driving && !m_scene->paused;
        if (physics && m_scene->carsPresent && !m_scene->paused) {
            m_elapsed += kTickSeconds * kTicksPerPhysics;
            if (m_scene->driving) m_lapClock = steps ? kStepLapTime : m_lapClock + kTickSeconds * kTicksPerPhysics;
        }
        // A new level starts on a physics tick, so that both channels change in the same write.
        if (steps && m_o.torqueSineHz > 0.0) {
            m_stepLevel = kSineAmplitudeNm * std::sin(2 * M_PI * m_o.torqueSineHz * tick * kTickSeconds);
        } else if (steps && physics && m_stepTicks++ % kStepHoldPhysicsTicks == 0) {
            m_stepLevel = kStepLevelsNm[m_stepIndex++ % std::size(kStepLevelsNm)];
            m_stampPending = true;
        }
        float torque = 0.0f;
        if (steps) {
            torque = static_cast<float>(m_stepLevel * kGameFfbPerNm);
        } else if (m_scene->driving) {
            // The game's FFB output runs at 400 Hz: the lap between physics steps plus a fine texture.
            const double t = m_lapClock + (m_scene->paused ? 0.0 : (tick % kTicksPerPhysics) * kTickSeconds);
            torque = static_cast<float>(
                m_model.Sample(t).gameFfb +
                (m_scene->paused ? 0.0 : 0.01 * std::sin(2 * M_PI * 37.0 * tick * kTickSeconds)));
        }
        WriteGeneric(torque);
        if (physics) {
            WriteTelemetry();
            if (steps) m_block.mVehicleTelemetry[m_o.playerIndex].mSteeringShaftTorque = m_stepLevel;
            // Held: from realtime on the game stops flagging telemetry, as a frozen game would.
            if (m_o.holdTelemetryFlag && m_scene->inRealtime) {
                m_block.mGeneric.mEventState[SME_UPDATE_TELEMETRY] = 0;
            } else {
                Bump(SME_UPDATE_TELEMETRY);
            }
        }
        const bool scoring = tick % kTicksPerScoring == 0;
        if (scoring) {
            WriteScoring();
            Bump(SME_UPDATE_SCORING);
        }
        const uint64_t writes = m_writes;
        Publish(physics, scoring);
        if (m_stampPending && m_writes != writes) {
            // Stamped once the game's lock is released: from now on a reader gets the new level.
            std::fprintf(m_steps, "%lld %.3f %.4f\n", static_cast<long long>(rclock::SteadyNowNs()), m_stepLevel,
                         m_stepLevel * kGameFfbPerNm);
            std::fflush(m_steps);
            m_stampPending = false;
        }
    }

    void Bump(int e) {
        uint32_t& w = m_block.mGeneric.mEventState[e];
        w = w + 1 == 0 ? 1 : w + 1;  // one occurrence: a new non-zero value
    }

    // The frame is built in a private block; the game's lock is held only for the byte copies.
    // A write that cannot get the lock is retried with the next tick's (complete) frame.
    void Publish(bool telemetry, bool scoring) {
        m_pendingTelemetry = m_pendingTelemetry || telemetry;
        m_pendingScoring = m_pendingScoring || scoring;
        if (!AcquireGameLock(*m_lock.data, m_lock.event)) {
            ++m_lockFailures;
            return;
        }
        std::memcpy(&m_shared.mGeneric, &m_block.mGeneric, sizeof(GenericInfo));
        if (m_pendingScoring) {
            std::memcpy(&m_shared.mScoring, &m_block.mScoring, sizeof(ScoringInfo));
            m_shared.mResultsStreamSize = m_block.mResultsStreamSize;
            std::memcpy(m_shared.mVehicleScoring, m_block.mVehicleScoring, sizeof(VehicleScoring) * m_o.cars);
            std::memcpy(m_shared.mResultsStream, m_block.mResultsStream, m_block.mResultsStreamSize + 1);
        }
        if (m_pendingTelemetry) {
            m_shared.mActiveVehicles = m_block.mActiveVehicles;
            m_shared.mPlayerVehicleIndex = m_block.mPlayerVehicleIndex;
            m_shared.mPlayerHasVehicle = m_block.mPlayerHasVehicle;
            std::memcpy(m_shared.mVehicleTelemetry, m_block.mVehicleTelemetry, sizeof(VehicleTelemetry) * m_o.cars);
        }
        ReleaseGameLock(*m_lock.data, m_lock.event);
        m_pendingTelemetry = m_pendingScoring = false;
        ++m_writes;
    }

    void Shutdown() {
        Bump(SME_SHUTDOWN);
        Bump(SME_UNINIT_APPLICATION);
        Publish(false, false);
    }

    uint64_t Writes() const { return m_writes; }
    uint64_t LockFailures() const { return m_lockFailures; }

private:
    void WriteGeneric(float torque) {
        GenericInfo& g = m_block.mGeneric;
        g.mGameFfbTorque = torque;
        g.mGameWindow = g_gameWindow;
        g.mOptionsLocation = m_scene->optionsLocation;
        CopyText(g.mOptionsPage, sizeof(g.mOptionsPage), m_scene->optionsPage);
    }

    void WriteScoring() {
        ScoringInfo& s = m_block.mScoring;
        CopyText(s.mTrackName, sizeof(s.mTrackName), m_scene->trackLoaded ? m_o.track : std::string());
        s.mSession = m_scene->trackLoaded ? 1 : 0;  // practice
        s.mNumVehicles = m_scene->carsPresent ? m_o.cars : 0;
        s.mGamePhase = m_scene->gamePhase;
        s.mInRealtime = m_scene->inRealtime ? 1 : 0;
        s.mResultsStreamPtr = nullptr;
        s.mVehicleScoringPtr = nullptr;
        for (int i = 0; i < m_o.cars; ++i) {
            VehicleScoring& v = m_block.mVehicleScoring[i];
            const bool player = i == m_o.playerIndex;
            const AiCar& ai = kAiCars[i % std::size(kAiCars)];
            CopyText(v.mVehicleName, sizeof(v.mVehicleName), player ? m_o.vehicleName : ai.name);
            CopyText(v.mVehicleClass, sizeof(v.mVehicleClass), player ? m_o.vehicleClass : ai.cls);
            CopyText(v.mPitGroup, sizeof(v.mPitGroup), "Group " + std::to_string(i + 1));
            CopyText(v.mVehicleFileName, sizeof(v.mVehicleFileName), "sim_car_" + std::to_string(i + 1) + ".veh");
            v.mIsPlayer = player ? 1 : 0;
            v.mControl = player ? 0 : 1;
            v.mFinishStatus = 0;
            v.mInGarageStall = (player && m_scene->inGarage) ? 1 : 0;
            v.mPitState = (player && m_scene->inGarage) ? 3 : 0;
        }
        std::string results = "<Results track=\"" + m_o.track + "\" cars=\"" + std::to_string(m_o.cars) + "\"/>";
        std::memcpy(m_block.mResultsStream, results.c_str(), results.size() + 1);
        m_block.mResultsStreamSize = results.size();
    }

    void WriteTelemetry() {
        m_block.mPlayerHasVehicle = m_scene->carsPresent ? 1 : 0;
        m_block.mPlayerVehicleIndex = static_cast<uint8_t>(m_o.playerIndex);
        m_block.mActiveVehicles = static_cast<uint8_t>(m_scene->carsPresent ? m_o.cars : 0);
        if (!m_scene->carsPresent) return;
        for (int i = 0; i < m_o.cars; ++i) {
            const bool player = i == m_o.playerIndex;
            const LapSample s = (player && !m_scene->driving) ? m_model.Stationary(m_elapsed)
                                                              : m_model.Sample(m_lapClock + 2.7 * i);
            const AiCar& ai = kAiCars[i % std::size(kAiCars)];
            FillTelemetry(s, m_elapsed, m_o.steeringRange, player ? m_o.vehicleName.c_str() : ai.name,
                          m_o.track.c_str(), m_block.mVehicleTelemetry[i]);
        }
    }

public:
    void SetStepStamps(std::FILE* f) { m_steps = f; }

private:
    const SimOptions& m_o;
    std::FILE* m_steps = nullptr;  // torque-step mode when set
    uint64_t m_stepTicks = 0;
    size_t m_stepIndex = 0;
    double m_stepLevel = 0.0;
    bool m_stampPending = false;
    std::unique_ptr<SharedDataBlock> m_stage;
    SharedDataBlock& m_block;   // the frame being built
    SharedDataBlock& m_shared;  // the game's object
    SharedMemoryLock& m_lock;
    bool m_pendingTelemetry = false;
    bool m_pendingScoring = false;
    LapModel m_model;
    const Scene* m_scene = nullptr;
    double m_elapsed = 0.0;
    double m_lapClock = 0.0;
    uint64_t m_writes = 0;
    uint64_t m_lockFailures = 0;
};

}  // namespace

// The simulator owns its lock objects, so it may do what a reader of the real game never does:
// a busy word that outlasts any copy (a reader copies for microseconds) was left by a process
// killed while holding it, an earlier run of this simulator most likely, and would make every
// write give up for good.
static void ClearLockLeftByAKilledRun(LockData& data, const std::string& lockName) {
    std::atomic_ref<int32_t> busy(data.mBusy);
    for (int i = 0; i < 100 && busy.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (busy.load() == 0) return;
    std::fprintf(stderr, "rimtor-sim: %s was left busy by a killed earlier run; freeing it\n", lockName.c_str());
    busy.store(0);
}

int main(int argc, char** argv) {
    SimOptions o;
    int exitCode = 0;
    if (!ParseSimOptions(argc, argv, o, exitCode)) return exitCode;

    InstallSimStopHandlers(&g_stop);
    g_gameWindow = CreateGameWindow();

    const std::string dataName = std::string(kSharedMemoryName) + o.nameSuffix;
    const std::string lockName = std::string(kLockDataName) + o.nameSuffix;
    const std::string eventName = std::string(kLockEventName) + o.nameSuffix;

    if (NamedMapping::Exists(dataName)) {
        if (!o.replace) {
            std::fprintf(stderr,
                         "rimtor-sim: %s exists already (is the game or another simulator running?); "
                         "use --replace to take it over\n",
                         dataName.c_str());
            return 1;
        }
        NamedMapping::Unlink(dataName);
    }

    // The lock objects before the data: a reader that finds the data then finds them too instead
    // of creating them itself, which would leave them behind after this run.
    bool lockCreated = false, eventCreated = false;
    SharedMemoryLock lock;
    if (lock.dataMapping.CreateOrOpen(lockName, sizeof(LockData), &lockCreated) == NamedMapping::Result::Ok &&
        lock.event.CreateOrOpen(eventName, &eventCreated)) {
        lock.data = static_cast<LockData*>(lock.dataMapping.Data());
        lock.valid = true;
    }
    if (lock.valid && !lockCreated) ClearLockLeftByAKilledRun(*lock.data, lockName);
    NamedMapping data;
    bool dataCreated = false;
    auto cleanup = [&] {
        data.Close();
        lock.Release();
        // Only what this run created: objects of a running game or reader stay.
        if (dataCreated) NamedMapping::Unlink(dataName);
        if (lockCreated) NamedMapping::Unlink(lockName);
        if (eventCreated) NamedEvent::Unlink(eventName);
    };
    if (!lock.valid) {
        std::fprintf(stderr, "rimtor-sim: cannot create the lock objects %s / %s\n", lockName.c_str(),
                     eventName.c_str());
        cleanup();
        return 1;
    }
    if (data.CreateOrOpen(dataName, kSharedDataBlockSize, &dataCreated) != NamedMapping::Result::Ok) {
        std::fprintf(stderr, "rimtor-sim: cannot create %s (error %lu)\n", dataName.c_str(), data.LastError());
        cleanup();
        return 1;
    }

    auto* block = static_cast<SharedDataBlock*>(data.Data());
    std::memset(block, 0, sizeof(SharedDataBlock));
    CopyText(block->mPaths, sizeof(block->mPaths), "UserData/player/");

    const double p = o.phaseSeconds;
    const Scene scenes[] = {
        {"main menu",
         0,
         "MainMenu",
         false,
         false,
         false,
         false,
         false,
         false,
         0,
         {SME_INIT_APPLICATION, SME_STARTUP, SME_UPDATE_PATHS}},
        {"track load", 1, "Loading", true, false, false, false, false, false, 0, {SME_LOAD}},
        {"session start", 2, "Garage", true, true, true, false, false, false, 0, {SME_START_SESSION}},
        {"realtime: driving", 3, "", true, true, false, true, true, false, 5, {SME_ENTER_REALTIME}},
        {"pause", 3, "Pause", true, true, false, true, true, true, 9, {}},
        {"leaving realtime", 2, "Garage", true, true, true, false, false, false, 5, {SME_EXIT_REALTIME}},
        {"unload", 0, "MainMenu", false, false, false, false, false, false, 0, {SME_END_SESSION, SME_UNLOAD}},
    };
    const double durations[] = {p, p, p, o.driveSeconds, p, p, p};

    Simulator sim(o, *block, lock);
    std::FILE* stamps = nullptr;
    if (!o.torqueStepsFile.empty()) {
        stamps = std::fopen(o.torqueStepsFile.c_str(), "ab");
        if (!stamps) {
            std::fprintf(stderr, "rimtor-sim: cannot write %s: %s\n", o.torqueStepsFile.c_str(), std::strerror(errno));
            cleanup();
            return 1;
        }
        sim.SetStepStamps(stamps);
    }
    int64_t deadline = rclock::SteadyNowNs();
    uint64_t tick = 0;
    uint64_t lateTicks = 0;
    for (size_t i = 0; i < std::size(scenes) && !g_stop.load(); ++i) {
        sim.Enter(scenes[i]);
        const bool forever = i == 3 && o.driveSeconds == 0.0;
        const uint64_t ticks = static_cast<uint64_t>(std::llround(durations[i] / kTickSeconds));
        for (uint64_t k = 0; (forever || k < ticks) && !g_stop.load(); ++k, ++tick) {
            sim.Tick(tick);
            deadline += static_cast<int64_t>(kTickSeconds * 1e9);
            rclock::SleepUntilNs(deadline);
            // Woken more than a millisecond after its time: the soak run's measure of the machine.
            if (rclock::SteadyNowNs() - deadline > 1'000'000) ++lateTicks;
        }
    }
    sim.Shutdown();
    if (!o.quiet) {
        std::printf("[sim] done: %llu writes, %llu given up for the lock, %llu of %llu ticks late\n",
                    static_cast<unsigned long long>(sim.Writes()), static_cast<unsigned long long>(sim.LockFailures()),
                    static_cast<unsigned long long>(lateTicks), static_cast<unsigned long long>(tick));
    }
    if (stamps) std::fclose(stamps);
    cleanup();
    return 0;
}
