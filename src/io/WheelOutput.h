#pragma once
// Where the force loop's 1 kHz force goes: DirectInputFFB (a real or the virtual wheel), or a
// recording fake in tests.
class IWheelOutput {
public:
    virtual ~IWheelOutput() = default;
    // `force` is normalised to -1..1. True when a new magnitude was handed to the device.
    virtual bool UpdateForce(double force) = 0;
    // The wheel settings, from the force loop when it takes new settings (no allocation, no wait):
    // updates a second (0 = as the wheel's driver takes them) and whether the wheel's own gain is
    // set to full when it is acquired.
    virtual void UseWheelSettings(int /*updateRateHz*/, bool /*writeGain*/) {}
};
