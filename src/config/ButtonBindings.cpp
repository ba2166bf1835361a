/*
 * Maps each action to at most one wheel button and converts the bindings to and from config lines.
 * A button serves one action only, and the two ways in keep that rule differently: Bind takes the
 * button away from its old action, while ReadLine refuses the line. AppendSection writes the
 * key=wheel,code form that ReadLine parses, and ReadButtonBindingLine logs what ReadLine refuses.
 */
#include "config/ButtonBindings.h"

#include "config/IniSyntax.h"
#include "logging/Logger.h"

#include <cctype>
#include <charconv>

namespace {

struct ActionText {
    std::string_view key;
    const char* label;
};
// Indexed by the ButtonAction value, so the rows must keep the enum's order. The keys are stored
// in the config file: renaming one makes existing lines for it unknown.
constexpr ActionText kActions[kButtonActionCount] = {
    {"master_gain_up", "Master gain +5 %"},
    {"master_gain_down", "Master gain -5 %"},
    {"next_preset", "Next preset"},
    {"previous_preset", "Previous preset"},
    {"marker", "Marker in the telemetry log"},
    {"toggle_log", "Start / stop the telemetry log"},
};

std::optional<ButtonAction> ActionOfKey(std::string_view key) {
    for (int i = 0; i < kButtonActionCount; ++i)
        if (kActions[i].key == key) return static_cast<ButtonAction>(i);
    return std::nullopt;
}

bool SameButton(const ButtonBinding& a, const ButtonBinding& b) { return a.code == b.code && a.wheel == b.wheel; }

}  // namespace

std::string_view ButtonActionKey(ButtonAction action) { return kActions[static_cast<int>(action)].key; }
const char* ButtonActionLabel(ButtonAction action) { return kActions[static_cast<int>(action)].label; }

// Accepts 38 characters: braces around hex digits of either case in groups of 8-4-4-4-12, which
// puts the dashes at 9, 14, 19 and 24.
bool IsGuidText(std::string_view t) {
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // The cast matters for bytes above 0x7F: a negative char passed to isxdigit is undefined
        // behaviour.
        if (dash ? t[i] != '-' : !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
}

void ButtonBindings::Bind(ButtonAction action, const ButtonBinding& binding) {
    // Moving a button from next_preset to marker leaves next_preset unbound, and marker loses the
    // button it had.
    for (std::optional<ButtonBinding>& b : m_bound)
        if (b && SameButton(*b, binding)) b.reset();
    m_bound[Index(action)] = binding;
}

void ButtonBindings::ClearAll() {
    for (std::optional<ButtonBinding>& b : m_bound) b.reset();
}

bool ButtonBindings::Empty() const {
    for (const std::optional<ButtonBinding>& b : m_bound)
        if (b) return false;
    return true;
}

// Stores the binding only after every check has passed, so a refused line changes nothing. The
// reason goes to *problem, which must not be null.
bool ButtonBindings::ReadLine(std::string_view line, std::string* problem) {
    std::optional<ini::KeyValue> kv = ini::SplitKeyValue(line);
    if (!kv) {
        *problem = "no action=wheel,button";
        return false;
    }
    const std::optional<ButtonAction> action = ActionOfKey(kv->key);
    if (!action) {
        *problem = "unknown action";
        return false;
    }
    const size_t comma = kv->value.find(',');
    // Without a comma this is the whole value, which could itself be a valid GUID; hence the
    // separate npos test.
    const std::string_view wheel = kv->value.substr(0, comma);
    if (comma == std::string_view::npos || !IsGuidText(wheel)) {
        *problem = "no wheel GUID";
        return false;
    }
    const std::string_view codeText = kv->value.substr(comma + 1);
    uint32_t code = 0;
    const auto [end, ec] = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
    // from_chars stops at the first non-digit without an error, so "12x" is caught only by
    // comparing end. 65535 is the highest code taken.
    if (codeText.empty() || ec != std::errc() || end != codeText.data() + codeText.size() || code > 0xFFFF) {
        *problem = "no button code";
        return false;
    }
    const ButtonBinding binding{std::string(wheel), code};
    for (int i = 0; i < kButtonActionCount; ++i) {
        // The action's own slot is passed over: a second line for the same action replaces the
        // first.
        if (i != static_cast<int>(*action) && m_bound[static_cast<size_t>(i)] &&
            SameButton(*m_bound[static_cast<size_t>(i)], binding)) {
            *problem = std::string("the button is bound to ") + std::string(kActions[i].key) + " already";
            return false;
        }
    }
    m_bound[Index(*action)] = binding;
    return true;
}

void ButtonBindings::AppendSection(std::string& out) const {
    if (Empty()) return;
    // Sets the section off with a blank line: text ending in one newline gets another, text ending
    // in two gets none.
    if (!out.ends_with("\n\n")) out.append("\n");
    out.append(kButtonBindingsHeader).append("\n");
    for (int i = 0; i < kButtonActionCount; ++i) {
        const std::optional<ButtonBinding>& b = m_bound[static_cast<size_t>(i)];
        if (!b) continue;
        out.append(kActions[i].key)
            .append("=")
            .append(b->wheel)
            .append(",")
            .append(std::to_string(b->code))
            .append("\n");
    }
}

void ReadButtonBindingLine(ButtonBindings& bindings, std::string_view line) {
    std::string problem;
    if (bindings.ReadLine(line, &problem)) return;
    // Not taken, so the first save keeps the file as config.ini.bak.
    Logger::Instance().Log(
        "[Config] Dropped line of [ButtonBindings] (%s; expected <action>={wheel GUID},<button>): %s", problem.c_str(),
        ini::SingleLine(line).c_str());
}
