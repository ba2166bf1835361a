#pragma once
// Text from outside the program (the game's names, files, the REST server) made safe to print to a
// terminal and to store in a line-based file. Valid UTF-8 that is not a control character passes
// unchanged; a C0 control (NUL, CR, LF, ESC, ...), DEL and every byte that is not part of valid
// UTF-8 becomes "\xNN", and a C1 control (U+0080..U+009F, which some terminals act on) "\u00NN".
// The escapes are plain ASCII, so making a text printable twice changes nothing more.
#include <cstddef>
#include <string>
#include <string_view>

// Writes the printable form of `in` into `out` (always NUL-terminated when outSize > 0) and
// returns its length. A text that does not fit is cut before the first character or escape that
// would not fit whole. Allocates nothing: fit for the force loop.
size_t PrintableInto(std::string_view in, char* out, size_t outSize);

std::string PrintableText(std::string_view in);

// The most bytes the printable form of n input bytes can take (every byte escaped).
constexpr size_t PrintableCapacity(size_t n) { return 4 * n; }
