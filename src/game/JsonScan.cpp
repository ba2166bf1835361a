#include "game/JsonScan.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // The next character that is not white space, or 0 at the end.
    char Peek() {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    void Skip() { ++m_pos; }

    // A string starting at the current '"', decoded; absent when it is cut off or malformed.
    std::optional<std::string> String() {
        std::string out;
        ++m_pos;  // the opening quote
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_pos >= m_text.size()) return std::nullopt;
            switch (m_text[m_pos++]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::optional<std::uint32_t> cp = Hex4();
                if (!cp) return std::nullopt;
                // A high surrogate takes the low one that follows; a lone half is no character.
                if (*cp >= 0xD800 && *cp < 0xDC00 && m_text.substr(m_pos, 2) == "\\u") {
                    m_pos += 2;
                    std::optional<std::uint32_t> low = Hex4();
                    if (!low) return std::nullopt;
                    cp = (*low >= 0xDC00 && *low < 0xE000) ? 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00)
                                                          : 0xFFFD;
                } else if (*cp >= 0xD800 && *cp < 0xE000) {
                    cp = 0xFFFD;
                }
                AppendUtf8(out, *cp);
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A number, true, false or null: read up to the next delimiter, not judged further.
    void Scalar() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (IsSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"') break;
            ++m_pos;
        }
    }

private:
    std::optional<std::uint32_t> Hex4() {
        if (m_text.size() - m_pos < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int n = 0; n < 4; ++n) {
            const char c = m_text[m_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

void ScanJson(std::string_view text, JsonVisitor& visitor) {
    struct Open {
        bool isObject;
        std::string key;  // the member whose value comes next
    };
    std::vector<Open> open;
    enum class Want { Value, ValueOrClose, KeyOrClose, Colon, CommaOrClose } want = Want::Value;
    Reader in(text);

    const auto close = [&] {
        visitor.ContainerEnd(static_cast<int>(open.size()) - 1, open.back().isObject);
        open.pop_back();
        want = Want::CommaOrClose;
    };
    for (;;) {
        const char c = in.Peek();
        if (c == '\0') return;
        switch (want) {
        case Want::ValueOrClose:
            if (c == ']') {
                in.Skip();
                close();
                continue;
            }
            [[fallthrough]];
        case Want::Value:
            if (c == '{' || c == '[') {
                if (open.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return;
                in.Skip();
                visitor.ContainerStart(static_cast<int>(open.size()), c == '{');
                open.push_back({c == '{', {}});
                want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
            } else if (c == '"') {
                std::optional<std::string> s = in.String();
                if (!s) return;
                if (!open.empty() && open.back().isObject)
                    visitor.StringMember(static_cast<int>(open.size()) - 1, open.back().key, *s);
                want = Want::CommaOrClose;
            } else if (c == ',' || c == ':' || c == ']' || c == '}') {
                return;
            } else {
                in.Scalar();
                want = Want::CommaOrClose;
            }
            break;
        case Want::KeyOrClose:
            if (c == '}') {
                in.Skip();
                close();
            } else if (c == '"') {
                std::optional<std::string> key = in.String();
                if (!key) return;
                open.back().key = std::move(*key);
                want = Want::Colon;
            } else {
                return;
            }
            break;
        case Want::Colon:
            if (c != ':') return;
            in.Skip();
            want = Want::Value;
            break;
        case Want::CommaOrClose:
            if (open.empty()) {
                want = Want::Value;  // another value after the first: read it too
            } else if (c == ',') {
                in.Skip();
                want = open.back().isObject ? Want::KeyOrClose : Want::ValueOrClose;  // a trailing comma is forgiven
            } else if (c == (open.back().isObject ? '}' : ']')) {
                in.Skip();
                close();
            } else {
                return;
            }
            break;
        }
    }
}
