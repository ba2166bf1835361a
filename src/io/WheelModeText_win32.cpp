#include "io/WheelModeText.h"

// DirectInput's exclusive level keeps every other program from acquiring the wheel exclusively,
// the game included, so the game cannot send force feedback.
WheelModeText ExclusiveModeText() {
    return {"Mode: EXCLUSIVE (Game FFB Blocked)",
            "Rimtor has exclusive control.\nThe game can read steering but cannot send FFB.\n"
            "This prevents 'Double FFB' issues."};
}

WheelModeText SharedModeText() {
    return {"Mode: SHARED (Potential Conflict)",
            "Rimtor is sharing the device.\nEnsure In-Game FFB is disabled\nto avoid LMU reacquiring the device."};
}

const char* WheelTakenLogSuffix() { return " [CRITICAL: Game has stolen priority! DISABLE IN-GAME FFB]"; }

const char* WheelTakenStatusText() {
    return "The game has taken the wheel: switch off the in-game force feedback; Rimtor takes the wheel back by "
           "itself.";
}
