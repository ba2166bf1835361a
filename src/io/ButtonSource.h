#pragma once
// A wheel's buttons, read without taking them from the game: Linux reads the key events of the
// wheel's event node on a file of its own (never grabbed), Windows polls the DirectInput
// device's button state at the non-exclusive background level. Only the going-down edge of a
// button counts as a press: holding it (the kernel's auto-repeat) or letting go does nothing.
// Used by the button thread alone (io/ButtonReader.h).
#include "io/FfbDevice.h"
#include "io/Guid.h"

#include <cstdint>
#include <memory>
#include <string>

class IButtonSource {
public:
    virtual ~IButtonSource() = default;
    // Finds the wheel (by the identity RememberedWheel.h compares) and opens its buttons; false
    // while it is not attached or cannot be opened.
    virtual bool Open(const Guid& wheel) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Waits at most `timeoutMs` for input, then writes the codes of the buttons pressed since the
    // last call into `codes` (at most `max`). Returns how many, or -1 when the wheel went away
    // (the source is then closed; Open it again).
    virtual int Read(int timeoutMs, uint32_t* codes, int max) = 0;
    // How long a Read should wait: a source woken by input waits long (each wake-up costs the
    // driver CPU), one that polls a state waits short enough not to miss a quick press.
    virtual int PreferredWaitMs() const { return 20; }
};

// This platform's source; `window` is the window DirectInput's cooperative level names (may be
// null: headless).
std::unique_ptr<IButtonSource> CreatePlatformButtonSource(WindowHandle window);

// How the window and the log name a button of this platform: "Button 5".
std::string ButtonName(uint32_t code);
