/*
 * Writes and reads the escaped names of a binding line. EscapeBindingName produces text that
 * Unescape turns back into the same name, and ParseBindingLine runs Unescape twice: up to the
 * first bare '=' for the name, then over the rest for the preset.
 */
#include "config/PresetBindingLine.h"

std::string EscapeBindingName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 4);
    if (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '[' || name.front() == ';'))
        out.push_back('\\');
    for (char c : name) {
        if (c == '\\' || c == '=') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

namespace {

// Undoes the escapes up to the first '=' outside one (when `stopAtEquals`); `end` gets the
// position after that '=', or npos when there was none.
std::string Unescape(std::string_view text, bool stopAtEquals, size_t& end) {
    std::string out;
    end = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has no character to protect and is kept as itself.
        if (c == '\\' && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else if (c == '=' && stopAtEquals) {
            end = i + 1;
            return out;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<BindingLine> ParseBindingLine(std::string_view line) {
    size_t end = 0;
    BindingLine b;
    b.name = Unescape(line, true, end);
    if (end == std::string_view::npos) return std::nullopt;
    size_t unused = 0;
    // A bare '=' on this side is ordinary text: "GT3=Wet=2" gives the name "GT3" and the preset
    // "Wet=2".
    b.preset = Unescape(line.substr(end), false, unused);
    if (b.name.empty() || b.preset.empty()) return std::nullopt;
    return b;
}
