#pragma once
// A wheel's buttons from a device that is polled for its state (DirectInput): a second device
// object for the selected wheel, at the non-exclusive background level, so the game keeps the
// wheel and the buttons are read while the game has the focus. A button counts when it is down
// now and was up at the previous poll; buttons already held when the wheel is opened do not.
#include "io/ButtonSource.h"
#include "io/DiResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr int kPadButtons = 128;  // the extended joystick state's buttons

// DirectInput-shaped calls on one device, each returning DirectInput's result code.
class IButtonPad {
public:
    virtual ~IButtonPad() = default;
    virtual DiResult SetDataFormat() = 0;  // the joystick data format with 128 buttons
    virtual DiResult SetCooperativeLevel(WindowHandle window, uint32_t flags) = 0;
    virtual DiResult Acquire() = 0;
    virtual DiResult Unacquire() = 0;
    virtual DiResult Poll() = 0;
    // The buttons' state, the high bit set while down.
    virtual DiResult GetButtons(uint8_t (&buttons)[kPadButtons]) = 0;
};

class IButtonPadBackend {
public:
    virtual ~IButtonPadBackend() = default;
    virtual DiResult EnumDevices(std::vector<DeviceInfo>* devices) = 0;
    virtual DiResult CreatePad(const Guid& guid, std::unique_ptr<IButtonPad>* pad) = 0;
};

class PolledButtonSource final : public IButtonSource {
public:
    using WaitFn = std::function<void(int ms)>;
    // `wait` paces the polls (a real sleep unless a test passes its own).
    PolledButtonSource(std::unique_ptr<IButtonPadBackend> backend, WindowHandle window, WaitFn wait = {});
    ~PolledButtonSource() override;

    bool Open(const Guid& wheel) override;
    void Close() override;
    bool IsOpen() const override { return m_pad != nullptr; }
    int Read(int timeoutMs, uint32_t* codes, int max) override;

    // Failed polls in a row after which the wheel counts as gone and is looked for again.
    static constexpr int kFailuresBeforeGone = 20;

private:
    std::unique_ptr<IButtonPadBackend> m_backend;
    WindowHandle m_window;
    WaitFn m_wait;
    std::unique_ptr<IButtonPad> m_pad;
    uint8_t m_previous[kPadButtons] = {};
    bool m_haveBaseline = false;
    int m_failures = 0;
};
