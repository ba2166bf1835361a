/*
 * Turns the game's numeric codes into fixed text. Most functions index a table through one
 * bounds-checked lookup, while sessions are matched by ranges; a code without a name gives
 * "Unknown" and never a null pointer. The results are string literals, so callers may keep them
 * and must not free them.
 */
#include "game/GameNames.h"

#include <cstddef>

namespace {

constexpr const char* kUnknown = "Unknown";

template <std::size_t N>
const char* Lookup(const char* const (&names)[N], int value) {
    // The length comes from the array itself, so a table can grow without a change here: with 4
    // names, 3 is the last valid value and 4 gives "Unknown". A null entry marks a gap.
    if (value < 0 || static_cast<std::size_t>(value) >= N || names[value] == nullptr) return kUnknown;
    return names[value];
}

}  // namespace

const char* OptionsLocationName(int location) {
    static constexpr const char* kNames[] = {"Main UI", "Track Loading", "Monitor (Garage)", "On Track"};
    return Lookup(kNames, location);
}

const char* SessionName(int session) {
    if (session == 0) return "Test Day";
    // Several numbers share one name, so 5 and 8 both give "Qualifying"; 14 or a negative number
    // falls through to "Unknown".
    if (session >= 1 && session <= 4) return "Practice";
    if (session >= 5 && session <= 8) return "Qualifying";
    if (session == 9) return "Warmup";
    if (session >= 10 && session <= 13) return "Race";
    return kUnknown;
}

const char* GamePhaseName(int phase) {
    static constexpr const char* kNames[] = {"Before Session", "Reconnaissance", "Grid Walk",          "Formation",
                                             "Countdown",      "Green Flag",     "Full Course Yellow", "Stopped",
                                             "Over",           "Paused"};
    return Lookup(kNames, phase);
}

const char* ControlName(int control) {
    // The game counts from -1 (nobody); check before shifting so no value can overflow.
    static constexpr const char* kNames[] = {"Nobody", "Player", "AI", "Remote", "Replay"};
    if (control < -1) return kUnknown;
    // The shift maps -1 to index 0 and 3 to index 4, "Replay". From 4 up the index is fixed at 5,
    // one past the table, which Lookup answers with "Unknown".
    return Lookup(kNames, control >= 4 ? 5 : control + 1);
}

const char* PitStateName(int pitState) {
    static constexpr const char* kNames[] = {"None", "Request", "Entering", "Stopped", "Exiting"};
    return Lookup(kNames, pitState);
}

const char* EventName(int event) {
    // Position is the code: the two nulls hold places 10 and 11, so that "SME_INIT_APPLICATION"
    // stays at 12.
    static constexpr const char* kNames[] = {"SME_ENTER",
                                             "SME_EXIT",
                                             "SME_STARTUP",
                                             "SME_SHUTDOWN",
                                             "SME_LOAD",
                                             "SME_UNLOAD",
                                             "SME_START_SESSION",
                                             "SME_END_SESSION",
                                             "SME_ENTER_REALTIME",
                                             "SME_EXIT_REALTIME",
                                             nullptr,
                                             nullptr,
                                             "SME_INIT_APPLICATION",
                                             "SME_UNINIT_APPLICATION"};
    return Lookup(kNames, event);
}
