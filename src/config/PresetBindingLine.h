#pragma once
// The line format of [CarPresets] and [ClassPresets] in config.ini.
//
// Line rule: <name>=<preset name>. The first '=' not behind a '\' ends the name; behind a '\'
// every character stands for itself. Both sides are written with '\' as "\\" and '=' as "\=",
// and a leading space, tab, '[' or ';' gets a '\' in front (the line reader would trim it, or take
// the line for a header or a comment). So "GT3 #7 =Pro=Am" is stored as "GT3 #7 \=Pro\=Am". The
// preset side ends the line, whose end is trimmed; preset names carry no padding, so none is lost.
#include <optional>
#include <string>
#include <string_view>

std::string EscapeBindingName(std::string_view name);

struct BindingLine {
    std::string name;
    std::string preset;
};
// Absent when the line has no '=' outside an escape or either side is empty.
std::optional<BindingLine> ParseBindingLine(std::string_view line);
