#include "config/VersionCompare.h"

#include "config/IniSyntax.h"

#include <optional>

namespace {

// Hands out the dot-separated parts of a version one at a time.
class PartReader {
public:
    explicit PartReader(std::string_view s) : m_rest(s) {}
    // The next part as a number (0 when it does not start with one); absent when none is left.
    std::optional<int> Next() {
        if (m_done) return std::nullopt;
        size_t dot = m_rest.find('.');
        std::string_view part = m_rest.substr(0, dot);
        if (dot == std::string_view::npos) {
            m_done = true;
        } else {
            m_rest.remove_prefix(dot + 1);
        }
        return ini::ParseInt(part).value_or(0);
    }

private:
    std::string_view m_rest;
    bool m_done = false;
};

}  // namespace

bool IsVersionLessEqual(std::string_view a, std::string_view b) {
    if (a.empty()) return true;
    if (b.empty()) return false;
    PartReader ra(a);
    PartReader rb(b);
    for (;;) {
        std::optional<int> pa = ra.Next();
        std::optional<int> pb = rb.Next();
        if (!pa && !pb) return true;
        int na = pa.value_or(0);
        int nb = pb.value_or(0);
        if (na < nb) return true;
        if (na > nb) return false;
        if (!pa || !pb) return true;
    }
}
