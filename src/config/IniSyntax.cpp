#include "config/IniSyntax.h"

#include "base/PrintableText.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace ini {

namespace {

constexpr std::string_view kTrimChars = " \t\r\n";

// The start of a number: leading white space and an optional sign skipped the way the C
// library does, without its locale (a user locale must not turn "0.5" into a parse error).
template <typename T>
std::optional<T> ParseNumber(std::string_view value) {
    const char* p = value.data();
    const char* end = p + value.size();
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    if (p != end && *p == '+') {
        ++p;
        if (p != end && *p == '-') return std::nullopt;
    }
    T result{};
    auto [ptr, ec] = std::from_chars(p, end, result);
    if (ec != std::errc()) return std::nullopt;  // no number, or out of range
    (void)ptr;                                   // the rest of the value is ignored
    return result;
}

}  // namespace

std::string_view Trim(std::string_view line) {
    size_t first = line.find_first_not_of(kTrimChars);
    if (first == std::string_view::npos) return {};
    size_t last = line.find_last_not_of(kTrimChars);
    return line.substr(first, last - first + 1);
}

std::string_view StripUtf8Bom(std::string_view firstLine) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (firstLine.starts_with(kBom)) firstLine.remove_prefix(kBom.size());
    return firstLine;
}

bool ForEachLine(const std::string& path, const std::function<void(std::string_view)>& onLine) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string raw;
    bool first = true;
    while (std::getline(in, raw)) {
        std::string_view line = Trim(first ? StripUtf8Bom(raw) : std::string_view(raw));
        first = false;
        if (line.empty() || line.front() == ';') continue;
        onLine(line);
    }
    return true;
}

std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    KeyValue kv{line.substr(0, eq), line.substr(eq + 1)};
    if (kv.value.empty()) return std::nullopt;
    return kv;
}

std::optional<float> ParseFloat(std::string_view value) {
    std::optional<float> v = ParseNumber<float>(value);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view value) {
    std::optional<double> v = ParseNumber<double>(value);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<int> ParseInt(std::string_view value) { return ParseNumber<int>(value); }

bool ParseBool(std::string_view value) { return value == "1" || value == "true"; }

bool ParseBoolOneOnly(std::string_view value) { return value == "1"; }

std::optional<bool> ParseBoolInt(std::string_view value) {
    std::optional<int> v = ParseInt(value);
    if (!v) return std::nullopt;
    return *v != 0;
}

std::string FormatFloat(double value) {
    // General format with six significant digits, exactly what a stream in the classic locale
    // prints by default; to_chars never consults a locale.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 6);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string SingleLine(std::string_view value) {
    std::string joined;
    joined.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n') joined.push_back(c);
    }
    return PrintableText(joined);
}

}  // namespace ini
