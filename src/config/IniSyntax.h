#pragma once
// The line grammar and value syntax shared by config.ini, its preset sections and preset files.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ini {

// Trims every space, tab, CR and LF at both ends.
std::string_view Trim(std::string_view line);

// An editor may put a UTF-8 byte-order mark before the first line; it is not part of the key.
std::string_view StripUtf8Bom(std::string_view firstLine);

// Calls onLine with every trimmed line of the file that is neither empty nor a comment (a
// leading byte-order mark dropped). False when the file cannot be opened.
bool ForEachLine(const std::string& path, const std::function<void(std::string_view)>& onLine);

// A key=value line split at its first '='. Neither side is trimmed again, so "gain = 1" has
// the key "gain ". Absent for a line without '=' or with an empty value.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};
std::optional<KeyValue> SplitKeyValue(std::string_view line);

// Numbers: optional leading white space, sign, digits; the rest of the value is ignored.
// Absent (a parse error) when no number starts the value, when it is out of range, or when
// it is not finite: an infinite or NaN setting passes every range check and would reach the
// force computation.
std::optional<float> ParseFloat(std::string_view value);
std::optional<double> ParseDouble(std::string_view value);
std::optional<int> ParseInt(std::string_view value);

// "1" or "true"; anything else is false, never an error.
bool ParseBool(std::string_view value);
// "1" only ("true" gives false): the slope switches.
bool ParseBoolOneOnly(std::string_view value);
// Read as int, non-zero is true; absent for a non-numeric value.
std::optional<bool> ParseBoolInt(std::string_view value);

// Six significant digits, classic locale, as a standard stream prints by default.
std::string FormatFloat(double value);
inline std::string FormatBool(bool value) { return value ? "1" : "0"; }

// A string value or name as config.ini stores it: one printable line. CR and LF would split it and
// start lines of their own (they are dropped); other control characters would reach whoever views
// the file (they are escaped, base/PrintableText.h).
std::string SingleLine(std::string_view value);

}  // namespace ini
