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
            } else if (!Escape(out)) {
                return std::nullopt;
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
    // The escape after a backslash, decoded onto `out`; false when it is cut off or unknown.
    bool Escape(std::string& out) {
        if (m_pos >= m_text.size()) return false;
        switch (m_text[m_pos++]) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': {
                const std::optional<std::uint32_t> cp = CodePoint();
                if (!cp) return false;
                AppendUtf8(out, *cp);
                return true;
            }
            default: return false;
        }
    }

    // The code point of a \u escape (its "\u" read), with the low half of a surrogate pair.
    std::optional<std::uint32_t> CodePoint() {
        std::optional<std::uint32_t> cp = Hex4();
        if (!cp) return std::nullopt;
        // A high surrogate takes the low one that follows; a lone half is no character.
        if (*cp >= 0xD800 && *cp < 0xDC00 && m_text.substr(m_pos, 2) == "\\u") {
            m_pos += 2;
            std::optional<std::uint32_t> low = Hex4();
            if (!low) return std::nullopt;
            return (*low >= 0xDC00 && *low < 0xE000) ? 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00) : 0xFFFD;
        }
        if (*cp >= 0xD800 && *cp < 0xE000) return 0xFFFD;
        return cp;
    }

    std::optional<std::uint32_t> Hex4() {
        if (m_text.size() - m_pos < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int n = 0; n < 4; ++n) {
            const char c = m_text[m_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The walk: what may come next, and the containers open around it. Each step takes the next
// character that is not white space and says whether to go on.
class Scanner {
public:
    Scanner(std::string_view text, JsonVisitor& visitor) : m_in(text), m_visitor(visitor) {}

    void Run() {
        for (;;) {
            const char c = m_in.Peek();
            if (c == '\0' || !Step(c)) return;
        }
    }

private:
    enum class Want { Value, ValueOrClose, KeyOrClose, Colon, CommaOrClose };
    struct Open {
        bool isObject;
        std::string key;  // the member whose value comes next
    };

    bool Step(char c) {
        switch (m_want) {
            case Want::ValueOrClose:
                if (c == ']') return Close();
                return Value(c);
            case Want::Value: return Value(c);
            case Want::KeyOrClose: return KeyOrClose(c);
            case Want::Colon:
                if (c != ':') return false;
                m_in.Skip();
                m_want = Want::Value;
                return true;
            case Want::CommaOrClose: return CommaOrClose(c);
        }
        return false;
    }

    bool Value(char c) {
        if (c == '{' || c == '[') {
            if (m_open.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
            m_in.Skip();
            m_visitor.ContainerStart(static_cast<int>(m_open.size()), c == '{');
            m_open.push_back({c == '{', {}});
            m_want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
        } else if (c == '"') {
            std::optional<std::string> s = m_in.String();
            if (!s) return false;
            if (!m_open.empty() && m_open.back().isObject)
                m_visitor.StringMember(static_cast<int>(m_open.size()) - 1, m_open.back().key, *s);
            m_want = Want::CommaOrClose;
        } else if (c == ',' || c == ':' || c == ']' || c == '}') {
            return false;
        } else {
            m_in.Scalar();
            m_want = Want::CommaOrClose;
        }
        return true;
    }

    bool KeyOrClose(char c) {
        if (c == '}') return Close();
        if (c != '"') return false;
        std::optional<std::string> key = m_in.String();
        if (!key) return false;
        m_open.back().key = std::move(*key);
        m_want = Want::Colon;
        return true;
    }

    bool CommaOrClose(char c) {
        if (m_open.empty()) {
            m_want = Want::Value;  // another value after the first: read it too
            return true;
        }
        if (c == ',') {
            m_in.Skip();
            m_want = m_open.back().isObject ? Want::KeyOrClose : Want::ValueOrClose;  // a trailing comma is forgiven
            return true;
        }
        if (c == (m_open.back().isObject ? '}' : ']')) return Close();
        return false;
    }

    // Takes the closing bracket at the current position.
    bool Close() {
        m_in.Skip();
        m_visitor.ContainerEnd(static_cast<int>(m_open.size()) - 1, m_open.back().isObject);
        m_open.pop_back();
        m_want = Want::CommaOrClose;
        return true;
    }

    Reader m_in;
    JsonVisitor& m_visitor;
    std::vector<Open> m_open;
    Want m_want = Want::Value;
};

}  // namespace

void ScanJson(std::string_view text, JsonVisitor& visitor) { Scanner(text, visitor).Run(); }
