/*
 * Turns lines of the section into stored answers and stored answers back into lines. Reading
 * splits a line into key and value, parses the value, then hands both to Set, which brings the
 * wheel's GUID into one spelling before using it as the map key. Nothing is stored unless both
 * halves parse. Writing walks the map, so the lines come out sorted by GUID text whatever order
 * they were read in.
 */
#include "config/WheelbaseAnswers.h"

#include "config/IniSyntax.h"
#include "logging/Logger.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, or nothing for any other text.
std::optional<std::string> GuidKey(std::string_view text) {
    constexpr std::string_view kShape = "{........-....-....-....-............}";
    if (text.size() != kShape.size()) return std::nullopt;
    std::string key(text);
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (kShape[i] != '.') {
            if (c != static_cast<unsigned char>(kShape[i])) return std::nullopt;
        } else if (!std::isxdigit(c)) {
            return std::nullopt;
        } else {
            // One spelling per wheel: without this, a GUID in lower case would become a second
            // entry beside its upper-case twin.
            key[i] = static_cast<char>(std::toupper(c));
        }
    }
    return key;
}

bool IsNo(std::string_view word) {
    return word.size() == 2 && std::tolower(static_cast<unsigned char>(word[0])) == 'n' &&
           std::tolower(static_cast<unsigned char>(word[1])) == 'o';
}

// A torque: the whole word a positive finite number ("9x" is none).
std::optional<float> Torque(std::string_view word) {
    float nm = 0.0f;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, nm);
    // Parsing "9x" succeeds with 9 and stops at the x, so only the end check rejects it.
    // from_chars also accepts "inf" and "nan", hence the finite test.
    if (ec != std::errc() || ptr != end || !std::isfinite(nm) || !(nm > 0.0f)) return std::nullopt;
    return nm;
}

// "no (Moza R9)", "9 (Moza R9)", "9": the answer, then the model, its parentheses dropped.
std::optional<WheelbaseAnswer> ParseAnswer(std::string_view value) {
    value = ini::Trim(value);
    const size_t space = value.find_first_of(" \t");
    const std::string_view word = value.substr(0, space);
    // The npos test has to come first, because substr(npos) would throw for a value of one word
    // such as "9".
    std::string_view rest = space == std::string_view::npos ? std::string_view() : ini::Trim(value.substr(space));
    if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')')
        rest = ini::Trim(rest.substr(1, rest.size() - 2));

    WheelbaseAnswer answer;
    answer.model = ini::SingleLine(rest);
    // A refusal leaves accepted false and nm at 0 but keeps the model: "no (Moza R9)" returns with
    // model "Moza R9".
    if (IsNo(word)) return answer;
    const std::optional<float> nm = Torque(word);
    if (!nm) return std::nullopt;
    answer.accepted = true;
    answer.nm = *nm;
    return answer;
}

}  // namespace

bool WheelbaseAnswers::Set(std::string_view wheel, const WheelbaseAnswer& answer) {
    const std::optional<std::string> key = GuidKey(wheel);
    if (!key) return false;
    m_answers[*key] = answer;
    return true;
}

void WheelbaseAnswers::ReadLine(std::string_view line) {
    const std::optional<ini::KeyValue> kv = ini::SplitKeyValue(line);
    const std::optional<WheelbaseAnswer> answer = kv ? ParseAnswer(kv->value) : std::nullopt;
    if (!answer || !Set(kv->key, *answer)) {
        Logger::Instance().Log("[Config] Ignored line of %s (expected <wheel GUID>=no or <Nm>): %s",
                               std::string(kHeader).c_str(), ini::SingleLine(line).c_str());
    }
}

void WheelbaseAnswers::AppendSection(std::string& out) const {
    if (m_answers.empty()) return;
    // Text ending in a single newline gets a second one, which makes the blank line before the
    // header.
    if (!out.ends_with("\n\n")) out.append("\n");
    out.append(kHeader).append("\n");
    for (const auto& [wheel, answer] : m_answers) {
        out.append(wheel).append("=").append(answer.accepted ? ini::FormatFloat(answer.nm) : "no");
        // An answer that came straight through Set has not passed ParseAnswer, and a line break in
        // its model would split the entry in two.
        const std::string model = ini::SingleLine(answer.model);
        if (!model.empty()) out.append(" (").append(model).append(")");
        out.append("\n");
    }
}
