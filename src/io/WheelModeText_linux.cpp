#include "io/WheelModeText.h"

// Linux has no exclusive force-feedback level. "Exclusive" means that no other program held the
// wheel's input grab (EVIOCGRAB) when Rimtor took it, and Rimtor keeps no grab (io/EvdevBackend.h).
// A grab only withholds the wheel's input events from other readers: effect uploads and writes
// through the event node pass whoever holds it, so the game's force feedback is never blocked,
// and neither is Rimtor's while another program holds the grab.
WheelModeText ExclusiveModeText() {
    return {"Mode: EXCLUSIVE (Game FFB NOT blocked)",
            "No other program held the wheel's input grab when Rimtor took it.\n"
            "On Linux this does not block the game's force feedback:\n"
            "the game can still send forces to the wheel.\n"
            "Switch the in-game FFB off to avoid 'Double FFB'."};
}

WheelModeText SharedModeText() {
    return {"Mode: SHARED (another program grabs the wheel)",
            "Another program holds the wheel's input grab: while it does,\n"
            "other programs (the game among them) get no steering input.\n"
            "Rimtor's force still reaches the wheel.\n"
            "Close that program if the game does not see the steering,\n"
            "and switch the in-game FFB off."};
}

// Linux has no priority to steal: a refused update means another program has the node's force
// feedback (an effect of its own, or a driver that allows one user).
const char* WheelTakenLogSuffix() {
    return " [another program holds the wheel's force feedback: close it or switch the game's force feedback off]";
}

const char* WheelTakenStatusText() {
    return "Another program holds the wheel's force feedback: close it or switch the game's force feedback off; "
           "Rimtor takes the wheel back by itself.";
}
