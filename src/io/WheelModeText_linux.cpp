#include "io/WheelModeText.h"

// Linux has no exclusive force-feedback level. "Exclusive" means that no other program held the
// wheel's input grab (EVIOCGRAB) when Rimtor took it; Rimtor keeps no grab (the game must still read
// the steering axis), and any program that can open the wheel can upload and play effects on it.
// While another program holds the grab, the kernel drops the events other programs write (effect
// start, gain), so Rimtor's force may not play (io/EvdevBackend.h).
WheelModeText ExclusiveModeText() {
    return {"Mode: EXCLUSIVE (Game FFB NOT blocked)",
            "No other program held the wheel's input grab when Rimtor took it.\n"
            "On Linux this does not block the game's force feedback:\n"
            "the game can still send forces to the wheel.\n"
            "Switch the in-game FFB off to avoid 'Double FFB'."};
}

WheelModeText SharedModeText() {
    return {"Mode: SHARED (another program grabs the wheel)",
            "Another program holds the wheel's input grab.\n"
            "While it does, the kernel may ignore Rimtor's effect start,\n"
            "so the force may not reach the wheel.\n"
            "Close that program (another wheel tool), then pick the wheel again.\n"
            "Switch the in-game FFB off as well."};
}
