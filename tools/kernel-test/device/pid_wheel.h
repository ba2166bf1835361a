// Report ids of the PID wheel, shared with the decoder of its records (device_record.py).
#pragma once
enum {
    kPidSetEffect = 1,
    kPidSetEnvelope = 2,
    kPidSetConstantForce = 3,
    kPidEffectOperation = 4,
    kPidBlockFree = 5,
    kPidDeviceControl = 6,
    kPidDeviceGain = 7,
    kPidCreateNewEffect = 8,
    kPidBlockLoad = 9,
    kPidPool = 10,
};
