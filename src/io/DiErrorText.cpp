/*
 * Turns a DirectInput result code into a fixed English text by searching a constant table from the
 * top. Codes are compared by their 32-bit pattern, and a code without an entry gets a general
 * text, so callers can log the result without a null check. Nothing is allocated or changed, so
 * calls from several threads do not disturb each other.
 */
#include "io/DiErrorText.h"

namespace {

struct CodeText {
    // Unsigned, because failure codes have the top bit set: 0x80070005 does not fit an int32_t,
    // and a braced initializer would reject the narrowing.
    uint32_t code;
    // Points to a string literal, which lives as long as the program; nobody frees it.
    const char* text;
};

// Several DirectInput names can stand for one value, as with 0x00000001, so such a row has to
// cover all its meanings. The rows stand in ascending order for the reader only; the search does
// not depend on it. Every result code named in io/DiResult.h has a row here, and one added there
// without a row would read as the unknown text.
constexpr CodeText kTexts[] = {
    {0x00000000, "The operation completed successfully (S_OK)."},
    {0x00000001,
     "Operation technically succeeded but had no effect or hit a warning (S_FALSE). The device buffer overflowed and "
     "some input was lost. This value is equal to DI_BUFFEROVERFLOW, DI_NOEFFECT, DI_NOTATTACHED, DI_PROPNOEFFECT."},
    {0x00000002,
     "The device is a polled device.. As a result, device buffering does not collect any data and event notifications "
     "is not signaled until the IDirectInputDevice8 Interface method is called."},
    {0x00000003,
     "The parameters of the effect were successfully updated, but the effect could not be downloaded because the "
     "associated device was not acquired in exclusive mode."},
    {0x00000004, "The effect was stopped, the parameters were updated, and the effect was restarted."},
    {0x00000008,
     "The parameters of the effect were successfully updated, but some of them were beyond the capabilities of the "
     "device and were truncated to the nearest supported value."},
    {0x0000000B, "The action map was applied to the device, but the settings could not be saved."},
    {0x0000000C, "Equal to DI_EFFECTRESTARTED | DI_TRUNCATED."},
    {0x00000013, "A SUCCESS code indicating that settings cannot be modified."},
    {0x8000000A, "Data is not yet available."},
    {0x80004001, "The function called is not supported at this time."},
    {0x80004002, "The object does not support the specified interface."},
    {0x80004003, "An invalid pointer, usually NULL, was passed as a parameter."},
    {0x80004005, "An undetermined error occurred inside the DirectInput subsystem."},
    {0x80040110, "This object does not support aggregation."},
    {0x80040154, "The device or device instance is not registered with DirectInput."},
    {0x80040201, "The device is full."},
    {0x80040202, "Not all the requested information fit into the buffer."},
    {0x80040203, "The effect is not downloaded."},
    {0x80040204, "The device cannot be reinitialized because effects are attached to it."},
    {0x80040205, "The operation cannot be performed unless the device is acquired in DISCL_EXCLUSIVE mode."},
    {0x80040206,
     "The effect could not be downloaded because essential information is missing. For example, no axes have been "
     "associated with the effect, or no type-specific information has been supplied."},
    {0x80040207, "The device is not buffered. Set the DIPROP_BUFFERSIZE property to enable buffering."},
    {0x80040208,
     "The parameters were updated in memory but were not downloaded to the device because the device does not support "
     "updating an effect while it is still playing."},
    {0x80040209, "The operation could not be completed because the device is not plugged in."},
    {0x8004020A, "More information was requested to be sent than can be sent to the device."},
    {0x8004020B,
     "An error has occurred either reading the vendor-supplied action-mapping file for the device or reading or "
     "writing the user configuration mapping file for the device."},
    {0x80070002, "The requested object does not exist (DIERR_NOTFOUND)."},
    {0x80070005, "Access denied or handle already exists. Another application may have exclusive access."},
    {0x80070006, "The HWND parameter is not a valid top-level window that belongs to the process."},
    {0x8007000C, "The operation cannot be performed unless the device is acquired."},
    {0x8007000E, "The DirectInput subsystem could not allocate sufficient memory to complete the call."},
    {0x8007001E, "Access to the input device has been lost. It must be reacquired."},
    {0x80070057,
     "An invalid parameter was passed to the returning function, or the object was not in a state that permitted the "
     "function to be called."},
    {0x80070077,
     "The object could not be created due to an incompatible driver version or mismatched or incomplete driver "
     "components."},
    {0x800700AA, "The operation cannot be performed while the device is acquired."},
    {0x8007047E, "The application requires a newer version of DirectInput."},
    {0x80070481, "The application was written for an unsupported prerelease version of DirectInput."},
    {0x800704DF, "This object is already initialized."},
};

}  // namespace

const char* DiErrorText(DiResult code) {
    // The cast keeps the bits and drops the sign: di::kAccessDenied is -2147024891 as a DiResult
    // and becomes 0x80070005 here, which matches its row.
    const uint32_t key = static_cast<uint32_t>(code);
    for (const CodeText& entry : kTexts) {
        // The first match wins, so a second row for the same code would never be reached.
        if (entry.code == key) return entry.text;
    }
    // Success codes can end up here too: 0x00000005 has no row and gets this text, though
    // DiSucceeded() holds for it.
    return "Unknown DirectInput Error";
}
