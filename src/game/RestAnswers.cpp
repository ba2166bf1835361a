// Reading the game's REST answers: the manufacturer of a car from the car list, the steering lock
// from the garage data.
#include "game/JsonScan.h"
#include "game/RestApiProvider.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The steering lock's value sits right after its key in the garage data.
constexpr std::size_t kSteerLockWindow = 512;

// No car turns its wheel ten times from lock to lock: a larger value is no steering lock.
constexpr float kMaxSteerLockDeg = 3600.0f;

// The first number in a value such as "540 deg" or "lock .5", read whole with its exponent:
// "1e39" is a number beyond any float, not a 1 followed by text. 0 when there is none, or when it
// is no steering lock (beyond a float, or above kMaxSteerLockDeg).
float SteerLockIn(std::string_view value) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t start = 0;
    while (start < value.size() && !isDigit(value[start]) &&
           !(value[start] == '.' && start + 1 < value.size() && isDigit(value[start + 1])))
        ++start;
    if (start == value.size()) return 0.0f;
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(value.data() + start, value.data() + value.size(), v);
    (void)end;  // the unit or words after the number are ignored
    if (ec != std::errc() || !std::isfinite(v) || v > kMaxSteerLockDeg) return 0.0f;
    return v;
}

// The text between the first double quote at or after `from` and the next one; false when either
// quote is missing.
bool QuotedAfter(const std::string& text, std::size_t from, std::string& value) {
    std::size_t open = text.find('"', from);
    if (open == std::string::npos) return false;
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    value = text.substr(open + 1, close - open - 1);
    return true;
}

// Walks the car list once. The car is the object holding the "desc" that names it: exactly
// first, else the first that contains the entry name or is contained in it (the game's entry
// names carry extra team and number words; an empty text counts as contained). Its manufacturer
// is the one of that same object, or of the nearest object around it that has one, never one of
// a neighbouring car however far the two lie apart.
class ManufacturerOfCar : public JsonVisitor {
public:
    explicit ManufacturerOfCar(const std::string& name) : m_name(name) {}

    void ContainerStart(int depth, bool isObject) override {
        m_open.resize(static_cast<std::size_t>(depth) + 1);
        m_open[static_cast<std::size_t>(depth)] = {isObject, std::nullopt};
    }
    void StringMember(int depth, const std::string& key, const std::string& value) override {
        Open& o = m_open[static_cast<std::size_t>(depth)];
        if (key == "manufacturer") {
            if (!o.manufacturer) o.manufacturer = value;
        } else if (key == "desc") {
            const int match = value == m_name ? kExact
                              : (value.find(m_name) != std::string::npos || m_name.find(value) != std::string::npos)
                                  ? kContained
                                  : kNone;
            if (match > m_match) {
                m_match = match;
                m_waiting = depth;
                m_result.reset();
            }
        }
    }
    void ContainerEnd(int depth, bool) override {
        if (depth != m_waiting) return;
        const Open& o = m_open[static_cast<std::size_t>(depth)];
        if (o.manufacturer) {
            m_result = o.manufacturer;
            m_waiting = -1;
        } else {
            m_waiting = NearestObjectAround(depth);
        }
    }

    // What the walk found; objects a cut-off answer left open count with what they held so far.
    std::string Result() const {
        for (int d = m_waiting; d >= 0; d = NearestObjectAround(d))
            if (m_open[static_cast<std::size_t>(d)].manufacturer)
                return *m_open[static_cast<std::size_t>(d)].manufacturer;
        return m_result.value_or(RestApiProvider::kUnknownManufacturer);
    }

private:
    static constexpr int kNone = 0, kContained = 1, kExact = 2;
    struct Open {
        bool isObject = false;
        std::optional<std::string> manufacturer;
    };

    int NearestObjectAround(int depth) const {
        for (int d = depth - 1; d >= 0; --d)
            if (m_open[static_cast<std::size_t>(d)].isObject) return d;
        return -1;
    }

    const std::string& m_name;
    std::vector<Open> m_open;  // the containers open at each depth
    int m_match = kNone;
    int m_waiting = -1;  // the object whose end settles the manufacturer; -1: none
    std::optional<std::string> m_result;
};

}  // namespace

std::string RestApiProvider::ParseManufacturer(const std::string& body, const std::string& vehicleName) {
    ManufacturerOfCar car(vehicleName);
    ScanJson(body, car);
    return car.Result();
}

float RestApiProvider::ParseSteerLock(const std::string& body) {
    static const std::string lockKey = "\"VM_STEER_LOCK\"";
    static const std::string valueKey = "\"stringValue\"";

    std::size_t pos = body.find(lockKey);
    if (pos == std::string::npos) return 0.0f;
    std::string window = body.substr(pos, kSteerLockWindow);

    std::size_t key = window.find(valueKey);
    if (key == std::string::npos) return 0.0f;
    std::size_t colon = window.find(':', key + valueKey.size());
    if (colon == std::string::npos) return 0.0f;
    std::string value;
    if (!QuotedAfter(window, colon + 1, value)) return 0.0f;
    return SteerLockIn(value);
}
