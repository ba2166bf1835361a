#include "config/DroppedLines.h"

#include <map>
#include <set>
#include <utility>

#include "config/IniSyntax.h"
#include "config/PresetBindingLine.h"

namespace {

// The reader treats a header it does not know as more of the top section; so does this.
std::string SectionOf(std::string_view header) {
    if (header == "[StaticLoads]" || header == "[Presets]" || header.starts_with("[Preset:") ||
        header == "[CarPresets]" || header == "[ClassPresets]")
        return std::string(header);
    return {};
}

template <typename OnLine>
void ForEachTrimmedLine(std::string_view text, OnLine onLine) {
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (first) line = ini::StripUtf8Bom(line);
        first = false;
        line = ini::Trim(line);
        if (!line.empty()) onLine(line);
    }
}

std::string_view KeyOf(std::string_view line) { return line.substr(0, line.find('=')); }

// A readable binding that is gone was removed on purpose (the remove button, a deleted preset);
// so is the header of a section left without bindings.
bool IsBindingSection(std::string_view section) { return section == "[CarPresets]" || section == "[ClassPresets]"; }

}  // namespace

std::vector<std::string> DroppedLines(std::string_view oldText, std::string_view newText) {
    std::set<std::string> newLines;
    std::set<std::pair<std::string, std::string>> newKeys;
    std::string section;
    ForEachTrimmedLine(newText, [&](std::string_view line) {
        newLines.emplace(line);
        if (line.front() == '[') section = SectionOf(line);
        else if (line.find('=') != std::string_view::npos) newKeys.emplace(section, KeyOf(line));
    });

    // How often each key of the old text is still to come in its section: a line whose key comes
    // again is overridden by the later one and lost on the rewrite.
    std::map<std::pair<std::string, std::string>, int> keysToCome;
    section.clear();
    ForEachTrimmedLine(oldText, [&](std::string_view line) {
        if (line.front() == '[') section = SectionOf(line);
        else if (line.front() != ';' && line.find('=') != std::string_view::npos)
            ++keysToCome[{section, std::string(KeyOf(line))}];
    });

    std::vector<std::string> dropped;
    section.clear();
    bool skippingDeletedPreset = false;
    ForEachTrimmedLine(oldText, [&](std::string_view line) {
        if (line.front() == '[') {
            section = SectionOf(line);
            skippingDeletedPreset = line.starts_with("[Preset:") && !newLines.contains(std::string(line));
            if (!skippingDeletedPreset && !IsBindingSection(section) && !newLines.contains(std::string(line)))
                dropped.emplace_back(line);
            return;
        }
        if (skippingDeletedPreset) return;
        if (line.front() != ';' && line.find('=') != std::string_view::npos &&
            --keysToCome[{section, std::string(KeyOf(line))}] > 0) {
            dropped.emplace_back(line);
            return;
        }
        if (IsBindingSection(section) && line.front() != ';' && ParseBindingLine(line)) return;
        const bool kept = line.front() != ';' && line.find('=') != std::string_view::npos
                              ? newKeys.contains({section, std::string(KeyOf(line))})
                              : newLines.contains(std::string(line));
        if (!kept) dropped.emplace_back(line);
    });
    return dropped;
}
