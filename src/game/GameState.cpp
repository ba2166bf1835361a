#include "game/GameState.h"

#include "base/PrintableText.h"
#include "game/GameNames.h"
#include "logging/Logger.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int64_t kNsPerSecond = 1000000000LL;
constexpr int64_t kRealtimeGraceNs = 3 * kNsPerSecond;
constexpr int64_t kStartupLogIntervalNs = 5 * kNsPerSecond;
// A game whose words change at every copy would otherwise write thousands of lines a second:
// lines are let through at 20 a second on average, with a reserve of 60 so that a session start
// (some 40 lines within a second) is logged whole.
constexpr double kFloodLinesPerSecond = 20.0;
constexpr double kFloodBurst = 60.0;

constexpr int kEnter = 0, kStartup = 2, kUnload = 5, kStartSession = 6, kEndSession = 7, kEnterRealtime = 8,
              kExitRealtime = 9, kScoringUpdate = 10;

// Events 10, 11, 14 (region update flags) and 15 are neither acted on nor logged.
bool IsStateEvent(int e) { return e != 10 && e != 11 && e != 14 && e != 15; }

// Length of a game text within its field: up to the first NUL or the field's end.
size_t BoundedLen(const char* s, size_t field) {
    if (!s) return 0;
    const void* nul = std::memchr(s, 0, field);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : field;
}

// Copies a game text into a memory field, keeping at most keep characters and a NUL.
void StoreText(char* dst, size_t dstSize, const char* src, size_t srcField) {
    size_t n = BoundedLen(src, srcField);
    if (n > dstSize - 1) n = dstSize - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool SameText(const char* memory, const char* src, size_t maxChars) {
    size_t n = BoundedLen(src, maxChars);
    return std::strlen(memory) == n && std::memcmp(memory, src ? src : "", n) == 0;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

void GameStateTracker::Seed(const GameStateInput& in) {
    m_sessionActive.exchange(in.trackName && in.trackName[0] != '\0');
    m_inRealtime.exchange(in.inRealtime);
    m_sessionType.exchange(in.session);
    m_gamePhase.exchange(in.gamePhase);
    if (in.playerHasCar) m_playerControl.exchange(in.control);
}

void GameStateTracker::Update(const GameStateInput& in, int64_t nowNs) {
    m_nowNs = nowNs;
    UpdateState(in, nowNs);
    RollFloodWindow();  // a flood that has ended is reported at the next copy, not the next change
    LogTransitions(in, nowNs);
}

void GameStateTracker::RollFloodWindow() {
    if (m_heldBack > 0 && m_nowNs - m_heldSince >= kNsPerSecond) {
        Output(
            "[Transition] %u lines held back in the last second (the game's state changes too fast to log each change)",
            m_heldBack);
        m_heldBack = 0;
    }
}

void GameStateTracker::UpdateState(const GameStateInput& in, int64_t nowNs) {
    const bool wasInRealtime = m_inRealtime.load();
    const bool sessionActive = in.trackName && in.trackName[0] != '\0';
    m_sessionActive.exchange(sessionActive);
    m_inRealtime.exchange(in.inRealtime);
    m_gamePhase.exchange(in.gamePhase);
    m_sessionType.exchange(in.session);

    // Leaving the driving view with a track loaded opens a short window in which an SME_ENTER
    // means the session was left; returning to realtime cancels it.
    if (wasInRealtime && !in.inRealtime && sessionActive) {
        m_realtimeGrace = true;
        m_realtimeGraceDeadline = nowNs + kRealtimeGraceNs;
    }
    if (in.inRealtime) m_realtimeGrace = false;
    if (m_realtimeGrace && m_realtimeGraceDeadline < nowNs) m_realtimeGrace = false;

    if (in.playerHasCar) m_playerControl.exchange(in.control);

    if (!in.eventState) return;
    // In increasing order, so a later event of the same copy overrides an earlier one.
    for (int e = 0; e < 16; ++e) {
        if (!IsStateEvent(e)) continue;
        const uint32_t word = in.eventState[e];
        if (word == 0 || word == m_prevEventState[e]) continue;
        switch (e) {
            case kEnter:
                if (m_realtimeGrace) {
                    m_sessionActive.exchange(false);
                    m_realtimeGrace = false;
                }
                break;
            case kUnload:
            case kEndSession:
                m_sessionActive.exchange(false);
                m_inRealtime.exchange(false);
                break;
            case kStartSession: m_sessionActive.exchange(true); break;
            case kEnterRealtime: m_inRealtime.exchange(true); break;
            case kExitRealtime: m_inRealtime.exchange(false); break;
            default: break;
        }
    }
}

void GameStateTracker::LogTransitions(const GameStateInput& in, int64_t nowNs) {
    if (in.eventState) LogEventTransitions(in.eventState, nowNs);
    LogSessionTransitions(in);
    if (in.playerHasCar) LogPlayerCarTransitions(in);

    if (in.playerHasVehicle != m_prevPlayerHasVehicle) {
        Emit("[Transition] PlayerHasVehicle: %s -> %s", Bool(m_prevPlayerHasVehicle), Bool(in.playerHasVehicle));
        m_prevPlayerHasVehicle = in.playerHasVehicle;
    }

    if (in.numVehicles != m_prevNumVehicles) {
        Emit("[Transition] NumVehicles: %d -> %d", m_prevNumVehicles, in.numVehicles);
        m_prevNumVehicles = in.numVehicles;
    }
}

// Each event word that changed; the startup event at most once per kStartupLogIntervalNs.
void GameStateTracker::LogEventTransitions(const uint32_t* eventState, int64_t nowNs) {
    for (int e = 0; e < 16; ++e) {
        if (!IsStateEvent(e)) continue;
        const uint32_t word = eventState[e];
        if (word == m_prevEventState[e]) continue;
        if (word != 0) {
            if (e != kStartup) {
                Emit("[Transition] Event: %s (%u)", EventName(e), word);
            } else if (!m_startupLogged || nowNs - m_lastStartupLog >= kStartupLogIntervalNs) {
                Emit("[Transition] Event: %s (%u)", EventName(e), word);
                m_startupLogged = true;
                m_lastStartupLog = nowNs;
            }
        }
        m_prevEventState[e] = word;
    }
}

// The game's menus, driving view, phase, session and track.
void GameStateTracker::LogSessionTransitions(const GameStateInput& in) {
    if (in.optionsLocation != m_prevOptionsLocation) {
        Emit("[Transition] OptionsLocation: %d -> %d (%s)", m_prevOptionsLocation, in.optionsLocation,
             OptionsLocationName(in.optionsLocation));
        m_prevOptionsLocation = in.optionsLocation;
    }

    if (!SameText(m_prevOptionsPage, in.optionsPage, 31)) {
        Emit("[Transition] OptionsPage: '%s' -> '%.*s'", m_prevOptionsPage,
             static_cast<int>(BoundedLen(in.optionsPage, 31)), in.optionsPage ? in.optionsPage : "");
        StoreText(m_prevOptionsPage, sizeof(m_prevOptionsPage), in.optionsPage, 31);
    }

    if (in.inRealtime != m_prevInRealtime) {
        Emit("[Transition] InRealtime: %s -> %s", Bool(m_prevInRealtime), Bool(in.inRealtime));
        if (m_prevInRealtime && !in.inRealtime) {
            Emit(
                "[Diag] De-realtime snapshot: track='%.*s' optionsLoc=%d numVehicles=%d "
                "playerHasVehicle=%s smUpdateScoring=%u",
                static_cast<int>(BoundedLen(in.trackName, 64)), in.trackName ? in.trackName : "", in.optionsLocation,
                in.numVehicles, Bool(in.playerHasVehicle), in.eventState ? in.eventState[kScoringUpdate] : 0u);
        }
        m_prevInRealtime = in.inRealtime;
    }

    if (in.gamePhase != m_prevGamePhase) {
        Emit("[Transition] GamePhase: %d -> %d (%s)", m_prevGamePhase, in.gamePhase, GamePhaseName(in.gamePhase));
        m_prevGamePhase = in.gamePhase;
    }

    if (in.session != m_prevSession) {
        Emit("[Transition] Session: %ld -> %ld (%s)", static_cast<long>(m_prevSession), static_cast<long>(in.session),
             SessionName(in.session));
        m_prevSession = in.session;
    }

    if (!SameText(m_prevTrack, in.trackName, 63)) {  // the memory holds 63: compare what it can hold
        Emit("[Transition] Track: '%s' -> '%.*s'", m_prevTrack, static_cast<int>(BoundedLen(in.trackName, 64)),
             in.trackName ? in.trackName : "");
        StoreText(m_prevTrack, sizeof(m_prevTrack), in.trackName, 64);
    }
}

// The player's own car: who drives it, the pits, its name and steering range.
void GameStateTracker::LogPlayerCarTransitions(const GameStateInput& in) {
    if (in.control != m_prevControl) {
        Emit("[Transition] Control: %d -> %d (%s)", m_prevControl, in.control, ControlName(in.control));
        m_prevControl = in.control;
    }
    if (in.pitState != m_prevPitState) {
        Emit("[Transition] PitState: %d -> %d (%s)", m_prevPitState, in.pitState, PitStateName(in.pitState));
        m_prevPitState = in.pitState;
    }
    if (!SameText(m_prevVehicle, in.vehicleName, 63)) {
        Emit("[Transition] Vehicle: '%s' -> '%.*s'", m_prevVehicle, static_cast<int>(BoundedLen(in.vehicleName, 64)),
             in.vehicleName ? in.vehicleName : "");
        StoreText(m_prevVehicle, sizeof(m_prevVehicle), in.vehicleName, 64);
    }
    // NaN never exceeds the threshold, so a NaN range is neither logged nor remembered.
    if (std::fabs(in.steeringRange - m_prevSteeringRange) > 0.001f) {
        Emit("[Transition] SteeringRange: %.2f -> %.2f", m_prevSteeringRange, in.steeringRange);
        m_prevSteeringRange = in.steeringRange;
    }
}

void GameStateTracker::Emit(const char* fmt, ...) {
    // Every change still updates the memory; only its line is held back beyond the limit.
    RollFloodWindow();
    if (!m_floodStarted) {
        m_floodStarted = true;
        m_floodTokens = kFloodBurst;
        m_floodRefillNs = m_nowNs;
    } else if (m_nowNs > m_floodRefillNs) {
        m_floodTokens += static_cast<double>(m_nowNs - m_floodRefillNs) * kFloodLinesPerSecond / kNsPerSecond;
        if (m_floodTokens > kFloodBurst) m_floodTokens = kFloodBurst;
        m_floodRefillNs = m_nowNs;
    }
    if (m_floodTokens < 1.0) {
        if (m_heldBack == 0) m_heldSince = m_nowNs;
        ++m_heldBack;
        return;
    }
    m_floodTokens -= 1.0;
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    Output("%s", buf);
}

// The game's texts (track, vehicle, options page) reach the lines as the game wrote them; they
// leave printable, in a buffer of their own (this runs on the force loop: no allocation).
void GameStateTracker::Output(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    char line[PrintableCapacity(sizeof buf)];
    PrintableInto(buf, line, sizeof line);
    if (m_sink) {
        m_sink(line);
    } else {
        Logger::Instance().LogFile("%s", line);
    }
}
