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

bool IsKeyLine(std::string_view line) { return line.front() != ';' && line.find('=') != std::string_view::npos; }

using SectionKey = std::pair<std::string, std::string>;

// What the new text holds: its lines, and the keys of each section.
struct NewTextIndex {
    std::set<std::string> lines;
    std::set<SectionKey> keys;
};

NewTextIndex IndexNewText(std::string_view newText) {
    NewTextIndex index;
    std::string section;
    ForEachTrimmedLine(newText, [&](std::string_view line) {
        index.lines.emplace(line);
        if (line.front() == '[')
            section = SectionOf(line);
        else if (line.find('=') != std::string_view::npos)
            index.keys.emplace(section, KeyOf(line));
    });
    return index;
}

// How often each key of the old text is still to come in its section: a line whose key comes
// again is overridden by the later one and lost on the rewrite.
std::map<SectionKey, int> KeysToCome(std::string_view oldText) {
    std::map<SectionKey, int> toCome;
    std::string section;
    ForEachTrimmedLine(oldText, [&](std::string_view line) {
        if (line.front() == '[')
            section = SectionOf(line);
        else if (IsKeyLine(line))
            ++toCome[{section, std::string(KeyOf(line))}];
    });
    return toCome;
}

// The old text's lines in order, against the new text: collects those the rewrite lost.
class DroppedLineWalk {
public:
    DroppedLineWalk(const NewTextIndex& next, std::map<SectionKey, int> keysToCome)
        : m_new(next), m_keysToCome(std::move(keysToCome)) {}

    void Line(std::string_view line) {
        if (line.front() == '[') {
            Header(line);
        } else if (!m_skippingDeletedPreset && IsDropped(line)) {
            m_dropped.emplace_back(line);
        }
    }

    std::vector<std::string> Take() { return std::move(m_dropped); }

private:
    // A deleted preset goes whole, without a line of its own named.
    void Header(std::string_view line) {
        m_section = SectionOf(line);
        const bool present = m_new.lines.contains(std::string(line));
        m_skippingDeletedPreset = line.starts_with("[Preset:") && !present;
        if (!m_skippingDeletedPreset && !IsBindingSection(m_section) && !present) m_dropped.emplace_back(line);
    }

    bool IsDropped(std::string_view line) {
        const bool keyLine = IsKeyLine(line);
        if (keyLine && --m_keysToCome[{m_section, std::string(KeyOf(line))}] > 0) return true;
        if (IsBindingSection(m_section) && line.front() != ';' && ParseBindingLine(line)) return false;
        return keyLine ? !m_new.keys.contains({m_section, std::string(KeyOf(line))})
                       : !m_new.lines.contains(std::string(line));
    }

    const NewTextIndex& m_new;
    std::map<SectionKey, int> m_keysToCome;
    std::string m_section;
    bool m_skippingDeletedPreset = false;
    std::vector<std::string> m_dropped;
};

}  // namespace

std::vector<std::string> DroppedLines(std::string_view oldText, std::string_view newText) {
    const NewTextIndex next = IndexNewText(newText);
    DroppedLineWalk walk(next, KeysToCome(oldText));
    ForEachTrimmedLine(oldText, [&](std::string_view line) { walk.Line(line); });
    return walk.Take();
}
