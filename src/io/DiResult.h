#pragma once
// DirectInput's result codes, as plain constants every wheel backend returns. The Windows headers
// define the same values as macros (E_ACCESSDENIED, DIERR_INPUTLOST, ...), so ours carry a k-prefix
// to live beside them. Negative values are failures, zero and positive values successes.
#include <cstdint>

using DiResult = int32_t;

constexpr bool DiSucceeded(DiResult rc) { return rc >= 0; }
constexpr bool DiFailed(DiResult rc) { return rc < 0; }

namespace di {

constexpr DiResult Code(uint32_t value) { return static_cast<DiResult>(value); }

inline constexpr DiResult kOk = Code(0x00000000);                    // S_OK, DI_OK
inline constexpr DiResult kFalse = Code(0x00000001);                 // S_FALSE, DI_NOEFFECT
inline constexpr DiResult kPending = Code(0x8000000A);               // E_PENDING
inline constexpr DiResult kNotImplemented = Code(0x80004001);        // E_NOTIMPL, DIERR_UNSUPPORTED
inline constexpr DiResult kNoInterface = Code(0x80004002);           // E_NOINTERFACE
inline constexpr DiResult kPointer = Code(0x80004003);               // E_POINTER
inline constexpr DiResult kFail = Code(0x80004005);                  // E_FAIL, DIERR_GENERIC
inline constexpr DiResult kDeviceNotRegistered = Code(0x80040154);   // DIERR_DEVICENOTREG
inline constexpr DiResult kDeviceFull = Code(0x80040201);            // DIERR_DEVICEFULL
inline constexpr DiResult kNotDownloaded = Code(0x80040203);         // DIERR_NOTDOWNLOADED
inline constexpr DiResult kNotExclusiveAcquired = Code(0x80040205);  // DIERR_NOTEXCLUSIVEACQUIRED
inline constexpr DiResult kIncompleteEffect = Code(0x80040206);      // DIERR_INCOMPLETEEFFECT
inline constexpr DiResult kUnplugged = Code(0x80040209);             // DIERR_UNPLUGGED
inline constexpr DiResult kNotFound = Code(0x80070002);              // DIERR_NOTFOUND
inline constexpr DiResult kAccessDenied = Code(0x80070005);          // E_ACCESSDENIED, DIERR_OTHERAPPHASPRIO
inline constexpr DiResult kNotAcquired = Code(0x8007000C);           // DIERR_NOTACQUIRED
inline constexpr DiResult kOutOfMemory = Code(0x8007000E);           // E_OUTOFMEMORY
inline constexpr DiResult kInputLost = Code(0x8007001E);             // DIERR_INPUTLOST
inline constexpr DiResult kInvalidParam = Code(0x80070057);          // E_INVALIDARG
inline constexpr DiResult kAcquired = Code(0x800700AA);              // DIERR_ACQUIRED

// Cooperative-level flags (DISCL_*).
inline constexpr uint32_t kCoopExclusive = 0x1;
inline constexpr uint32_t kCoopNonExclusive = 0x2;
inline constexpr uint32_t kCoopBackground = 0x8;

}  // namespace di
