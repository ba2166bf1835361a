#pragma once
// Readable texts for DirectInput result codes, for the debug log.
#include "io/DiResult.h"

// Never null; "Unknown DirectInput Error" for a code without a text.
const char* DiErrorText(DiResult code);
