#pragma once
// Which lines of an existing config.ini a rewrite would lose: comments of the user's own,
// keys Rimtor does not know, headers of unknown sections, lines it cannot read, and every line of
// a key that the same section gives again later (the reader takes the last one). A value that
// changes is not a loss (its key is written again), nor is the section of a user preset that
// was deleted on purpose (its header is gone from the new text as a whole), nor a readable line
// of [CarPresets] or [ClassPresets] (a binding that is gone was removed).
#include <string>
#include <string_view>
#include <vector>

// The trimmed lines of `oldText` that `newText` does not carry, in file order.
std::vector<std::string> DroppedLines(std::string_view oldText, std::string_view newText);
