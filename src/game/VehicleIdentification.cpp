/*
 * Turns the game's free-text car and class names into a vehicle class and a brand by searching
 * upper-cased copies for keywords, and keeps the record of the current car. UpdateVehicleMetadata
 * stores new names under the record's mutex, asks the manufacturer source for the brand,
 * reclassifies the car and raises changeCount. TakeVehicleChange compares that count with one the
 * caller keeps, so a change can be picked up later. The class and brand lookups use no shared
 * mutable state and need no lock.
 */
#include "game/VehicleIdentification.h"

#include <cstring>
#include <string_view>

namespace {

// Upper-cased (ASCII) into a buffer of its own: identification runs on the force-loop thread when
// a telemetry log starts, where nothing may allocate. Longer texts are cut; the game's fields
// hold at most 64 bytes.
class Upper {
public:
    // Null text gives an empty view. The loop stops at 255 characters, which keeps a terminating
    // zero in the buffer. The view points into this object's own buffer, so it must not outlive
    // the object.
    Upper(const char* text, bool trim) {
        if (text) {
            while (m_size + 1 < sizeof m_text && text[m_size] != '\0') {
                const char c = text[m_size];
                m_text[m_size++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            }
        }
        m_view = std::string_view(m_text, m_size);
        if (!trim) return;
        const char* ws = " \t\n\r";
        const size_t b = m_view.find_first_not_of(ws);
        if (b == std::string_view::npos) {
            m_view = {};
            return;
        }
        // For "  GT3 " b is 2 and the last non-blank is at 4, so the length is 4 - 2 + 1 = 3.
        m_view = m_view.substr(b, m_view.find_last_not_of(ws) - b + 1);
    }
    std::string_view View() const { return m_view; }

private:
    char m_text[256] = {};
    size_t m_size = 0;
    std::string_view m_view;
};

// Plain substring search, with no regard for word boundaries: "07" is also found inside "007".
// Keywords must be upper case, because the text searched has been upper-cased.
bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> keywords) {
    for (std::string_view k : keywords) {
        if (text.find(k) != std::string_view::npos) return true;
    }
    return false;
}

struct BrandRule {
    std::initializer_list<std::string_view> keywords;
    const char* brand;
};

// Order matters: the first group with a match decides (e.g. "07" makes "#07 Ligier" an Oreca).
const BrandRule kBrandRules[] = {
    {{"FERRARI", "499P", "488", "296"}, "Ferrari"},
    {{"TOYOTA", "GR010"}, "Toyota"},
    {{"PORSCHE", "963", "911", "RSR", "992", "PROTON", "MANTHEY"}, "Porsche"},
    {{"PEUGEOT", "9X8"}, "Peugeot"},
    {{"CADILLAC", "V-SERIES"}, "Cadillac"},
    {{"LAMBORGHINI", "SC63", "HURACAN"}, "Lamborghini"},
    {{"BMW", "M HYBRID", "M4"}, "BMW"},
    {{"ALPINE", "A424"}, "Alpine"},
    {{"ISOTTA", "TIPO 6"}, "Isotta Fraschini"},
    {{"GLICKENHAUS", "SCG"}, "Glickenhaus"},
    {{"VANWALL", "680"}, "Vanwall"},
    {{"ORECA", "07"}, "Oreca"},
    {{"ASTON", "VANTAGE"}, "Aston Martin"},
    {{"CORVETTE", "C8.R", "Z06"}, "Corvette"},
    {{"FORD", "MUSTANG"}, "Ford"},
    {{"MCLAREN", "720S"}, "McLaren"},
    {{"LEXUS", "RC F"}, "Lexus"},
    {{"LIGIER", "JS P320", "P325"}, "Ligier"},
    {{"DUQUEINE", "D08", "D09"}, "Duqueine"},
    {{"GINETTA", "G61"}, "Ginetta"},
};

// The record keeps at most 63 bytes of a name, cut before a character that does not fit whole, so
// that the key written to config.ini reads back as the same key. Compared in that form, a longer
// name is not seen as a new car on every call. False when the record holds it already.
bool StoreName(char (&dst)[64], const char* name) {
    char cut[64] = {};
    PrintableInto(name, cut, sizeof cut);
    if (std::strcmp(dst, cut) == 0) return false;
    // Copies all 64 bytes, zero fill included, so nothing of a longer previous name remains behind
    // the new one.
    std::memcpy(dst, cut, sizeof cut);
    return true;
}

}  // namespace

// The class text decides first; the car name is consulted only within LMP2 or when the class text
// matches nothing. Null or blank input for both gives Unknown.
VehicleClass ClassFromNames(const char* className, const char* vehicleName) {
    const Upper clsText(className, true);
    const Upper nameText(vehicleName, true);
    const std::string_view cls = clsText.View();
    const std::string_view name = nameText.View();

    if (ContainsAny(cls, {"HYPERCAR", "LMH", "LMDH", "HYPER", "CADILLAC"})) return VehicleClass::Hypercar;
    if (cls.find("LMP2") != std::string_view::npos) {
        // Class "LMP2 ELMS" is unrestricted whatever the name says; plain "LMP2" is restricted
        // unless the name contains "DERESTRICTED".
        if (cls.find("ELMS") != std::string_view::npos) return VehicleClass::LMP2Unrestricted;
        if (name.find("DERESTRICTED") != std::string_view::npos) return VehicleClass::LMP2Unrestricted;
        return VehicleClass::LMP2Restricted;
    }
    if (cls.find("LMP3") != std::string_view::npos) return VehicleClass::LMP3;
    if (cls.find("GTE") != std::string_view::npos) return VehicleClass::GTE;
    if (ContainsAny(cls, {"LMGT3", "GT3"})) return VehicleClass::LMGT3;

    if (name.empty()) return VehicleClass::Unknown;
    // Must come before the Oreca test below: "SCG 007" contains "07" and would otherwise be
    // classed as LMP2.
    if (ContainsAny(name, {"499P", "GR010", "963", "9X8", "V-SERIES.R", "SCG 007", "GLICKENHAUS", "VANWALL", "A424",
                           "SC63", "VALKYRIE", "M HYBRID", "TIPO 6", "680", "CADILLAC"}))
        return VehicleClass::Hypercar;
    // A name alone does not tell restricted from unrestricted, hence the separate Unspecified
    // value.
    if (ContainsAny(name, {"ORECA", "07"})) return VehicleClass::LMP2Unspecified;
    if (ContainsAny(name, {"LIGIER", "GINETTA", "DUQUEINE", "P320", "P325", "G61", "D09"})) return VehicleClass::LMP3;
    if (ContainsAny(name, {"RSR-19", "488 GTE", "C8.R", "VANTAGE AMR"})) return VehicleClass::GTE;
    if (ContainsAny(name, {"LMGT3", "GT3", "HURACAN", "RC F", "720S", "MUSTANG"})) return VehicleClass::LMGT3;
    return VehicleClass::Unknown;
}

const char* ClassDisplayName(VehicleClass c) {
    switch (c) {
        case VehicleClass::Hypercar: return "Hypercar";
        case VehicleClass::LMP2Unrestricted: return "LMP2 Unrestricted";
        case VehicleClass::LMP2Restricted: return "LMP2 Restricted";
        case VehicleClass::LMP2Unspecified: return "LMP2 Unspecified";
        case VehicleClass::LMP3: return "LMP3";
        case VehicleClass::GTE: return "GTE";
        case VehicleClass::LMGT3: return "LMGT3";
        default: return "Unknown";
    }
}

// Returns string literals, so the result never needs freeing and nothing is allocated. A null car
// name gives "Unknown" at once, while an empty one matches no rule and falls through to the class
// text.
const char* BrandNameFromNames(const char* className, const char* vehicleName) {
    if (!vehicleName) return "Unknown";
    const Upper name(vehicleName, true);
    for (const BrandRule& rule : kBrandRules) {
        if (ContainsAny(name.View(), rule.keywords)) return rule.brand;
    }
    if (className) {
        // Untrimmed, since surrounding blanks cannot affect a substring search.
        const Upper clsText(className, false);
        const std::string_view cls = clsText.View();
        if (cls.find("FERRARI") != std::string_view::npos) return "Ferrari";
        if (cls.find("PORSCHE") != std::string_view::npos) return "Porsche";
        if (cls.find("LMP2") != std::string_view::npos) return "Oreca";
        if (cls.find("GINETTA") != std::string_view::npos) return "Ginetta";
        if (cls.find("LIGIER") != std::string_view::npos) return "Ligier";
        if (cls.find("DUQUEINE") != std::string_view::npos) return "Duqueine";
    }
    return "Unknown";
}

std::string BrandFromNames(const char* className, const char* vehicleName) {
    return BrandNameFromNames(className, vehicleName);
}

// A null argument means "leave that field as it is". Returns true when the car name or class
// changed; a new track alone does not count. The mutex is held throughout, so the manufacturer
// source is called under it and must not lock it again.
bool UpdateVehicleMetadata(VehicleMetadata& meta, const char* className, const char* vehicleName,
                           const char* trackName) {
    std::lock_guard<std::mutex> lock(meta.mutex);
    bool changed = false;
    if (vehicleName && StoreName(meta.vehicleName, vehicleName)) {
        ManufacturerSource& source = ManufacturerOf(meta);
        // Reset comes before the request so that the previous car's brand is not reported for the
        // new car while the answer is outstanding. The request uses the stored, possibly shortened
        // name.
        source.ResetManufacturer();
        source.RequestManufacturer(meta.restPort.load(std::memory_order_relaxed), meta.vehicleName);
        changed = true;
    }
    if (className && meta.className != className) {
        meta.className = className;
        changed = true;
    }
    if (changed) {
        // Works from the stored fields, not the arguments, so a call that brings only a new class
        // is still combined with the name known from before.
        meta.vehicleClass = ClassFromNames(meta.className.c_str(), meta.vehicleName);
        ++meta.changeCount;
    }
    if (trackName) StoreName(meta.trackName, trackName);
    return changed;
}

// Each reader keeps its own lastSeen, so one reader does not consume another's change. Several
// changes between two calls are reported once: with lastSeen 3 and a count of 5 it returns true,
// then false until the next change.
bool TakeVehicleChange(VehicleMetadata& meta, uint32_t& lastSeen) {
    std::lock_guard<std::mutex> lock(meta.mutex);
    const bool changed = meta.changeCount != lastSeen;
    lastSeen = meta.changeCount;
    return changed;
}

namespace {

class NoManufacturer final : public ManufacturerSource {
public:
    void ResetManufacturer() override {}
    void RequestManufacturer(int, const std::string&) override {}
    std::string Manufacturer() override { return {}; }
};

}  // namespace

ManufacturerSource& NoManufacturerSource() {
    // Holds nothing, so one shared by every record is as good as one each.
    static NoManufacturer source;
    return source;
}
