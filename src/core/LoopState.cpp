/*
 * Names loop states as static text.
 */
#include "core/LoopState.h"

const char* LoopStateName(LoopState s) {
    switch (s) {
        case LoopState::Disconnected: return "disconnected";
        case LoopState::Idle: return "idle";
        case LoopState::Driving: return "driving";
        case LoopState::Muted: return "muted";
    }
    // Only a value outside the enum gets here; the result is never null.
    return "?";
}
