#include "game/VehicleIdentification.h"

#include <cstring>
#include <string_view>

namespace {

std::string Normalise(const char* text, bool trim) {
    std::string s = text ? text : "";
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!trim) return s;
    const char* ws = " \t\n\r";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool ContainsAny(const std::string& text, std::initializer_list<std::string_view> keywords) {
    for (std::string_view k : keywords) {
        if (text.find(k) != std::string::npos) return true;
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
    std::memcpy(dst, cut, sizeof cut);
    return true;
}

}  // namespace

VehicleClass ClassFromNames(const char* className, const char* vehicleName) {
    const std::string cls = Normalise(className, true);
    const std::string name = Normalise(vehicleName, true);

    if (ContainsAny(cls, {"HYPERCAR", "LMH", "LMDH", "HYPER", "CADILLAC"})) return VehicleClass::Hypercar;
    if (cls.find("LMP2") != std::string::npos) {
        if (cls.find("ELMS") != std::string::npos) return VehicleClass::LMP2Unrestricted;
        if (name.find("DERESTRICTED") != std::string::npos) return VehicleClass::LMP2Unrestricted;
        return VehicleClass::LMP2Restricted;
    }
    if (cls.find("LMP3") != std::string::npos) return VehicleClass::LMP3;
    if (cls.find("GTE") != std::string::npos) return VehicleClass::GTE;
    if (ContainsAny(cls, {"LMGT3", "GT3"})) return VehicleClass::LMGT3;

    if (name.empty()) return VehicleClass::Unknown;
    if (ContainsAny(name, {"499P", "GR010", "963", "9X8", "V-SERIES.R", "SCG 007", "GLICKENHAUS", "VANWALL",
                           "A424", "SC63", "VALKYRIE", "M HYBRID", "TIPO 6", "680", "CADILLAC"}))
        return VehicleClass::Hypercar;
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

std::string BrandFromNames(const char* className, const char* vehicleName) {
    if (!vehicleName) return "Unknown";
    const std::string name = Normalise(vehicleName, true);
    for (const BrandRule& rule : kBrandRules) {
        if (ContainsAny(name, rule.keywords)) return rule.brand;
    }
    if (className) {
        const std::string cls = Normalise(className, false);
        if (cls.find("FERRARI") != std::string::npos) return "Ferrari";
        if (cls.find("PORSCHE") != std::string::npos) return "Porsche";
        if (cls.find("LMP2") != std::string::npos) return "Oreca";
        if (cls.find("GINETTA") != std::string::npos) return "Ginetta";
        if (cls.find("LIGIER") != std::string::npos) return "Ligier";
        if (cls.find("DUQUEINE") != std::string::npos) return "Duqueine";
    }
    return "Unknown";
}

bool UpdateVehicleMetadata(VehicleMetadata& meta, const char* className, const char* vehicleName,
                           const char* trackName) {
    std::lock_guard<std::mutex> lock(meta.mutex);
    bool changed = false;
    if (vehicleName && StoreName(meta.vehicleName, vehicleName)) {
        ManufacturerSource& source = ManufacturerOf(meta);
        source.ResetManufacturer();
        source.RequestManufacturer(meta.restPort.load(std::memory_order_relaxed), meta.vehicleName);
        changed = true;
    }
    if (className && meta.className != className) {
        meta.className = className;
        changed = true;
    }
    if (changed) {
        meta.vehicleClass = ClassFromNames(meta.className.c_str(), meta.vehicleName);
        ++meta.changeCount;
    }
    if (trackName) StoreName(meta.trackName, trackName);
    return changed;
}

bool TakeVehicleChange(VehicleMetadata& meta, uint32_t& lastSeen) {
    std::lock_guard<std::mutex> lock(meta.mutex);
    const bool changed = meta.changeCount != lastSeen;
    lastSeen = meta.changeCount;
    return changed;
}
