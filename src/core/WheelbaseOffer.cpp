/*
 * Matches the selected wheel's USB id to known wheelbases and builds an offer to set the maximum
 * torque. MakeWheelbaseOffer decides whether there is anything to ask; its result then goes to
 * Accept or Decline, which record an answer under the wheel's GUID, or into a log line that
 * records nothing. The recorded answer is what keeps the same wheel from being offered again.
 */
#include "core/WheelbaseOffer.h"

#include "io/Guid.h"
#include "io/RememberedWheel.h"
#include "io/WheelbaseTable.h"
#include "logging/Logger.h"
#include "settings/SettingTable.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr std::string_view kKey = "wheelbase_max_nm";

constexpr const SettingDef& WheelbaseSetting() {
    for (const SettingDef& def : kSettingDefs)
        if (def.key == kKey) return def;
    throw "no such setting";  // not constant: stops the build
}

// A torque from the table needs no correction by the range a value read from a file is held to.
constexpr bool RatedTorquesFitTheSetting() {
    // Checked at compile time, so a table entry outside the setting's range stops the build. A
    // torque of 0 means none is listed and is skipped.
    const SettingRange range = LoadedRange(WheelbaseSetting());
    if (range.kind != RangeKind::Between) return false;
    for (const WheelbaseIdRow& row : wheelbase_table::kIds)
        for (const WheelbaseModel& m : row.models)
            if (m.rated_nm != 0.0f && (m.rated_nm < range.lo || m.rated_nm > range.hi)) return false;
    return true;
}
static_assert(RatedTorquesFitTheSetting(), "every rated torque lies within Wheelbase Max Torque's range");

// %g drops trailing zeros: 9.0f becomes "9" and 5.5f becomes "5.5".
std::string Nm(float nm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(nm));
    return buf;
}

// "A", "A or B", "A, B or C".
std::string Join(const std::vector<std::string>& items, const char* last) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
        out += items[i];
    }
    return out;
}

// The answer stored for this wheel: under its own GUID, or under the GUID it had in its other
// mode or in the older GUID form (the rules that find the remembered wheel).
bool Answered(const DeviceInfo& wheel, const WheelbaseAnswers& answers) {
    if (wheel.guid.IsZero()) return false;
    // The remembered-wheel search works on a list, so this wheel is given as the only entry; index
    // 0 then means the stored key refers to it.
    const std::vector<DeviceInfo> listed{wheel};
    for (const auto& [key, answer] : answers.All())
        if (FindRememberedWheel(listed, StringToGuid(key)).index == 0) return true;
    return false;
}

bool Holds(float currentNm, float nm) { return std::fabs(currentNm - nm) < 0.05f; }

}  // namespace

std::optional<WheelbaseOffer> MakeWheelbaseOffer(const DeviceInfo& wheel, const WheelbaseAnswers& answers,
                                                 float currentNm) {
    const WheelbaseMatch match = FindWheelbase(wheel.usb);
    // A wheel with a zero GUID gets no offer, since the GUID text is the key its answer would be
    // stored under.
    if (!match.Known() || wheel.guid.IsZero() || Answered(wheel, answers)) return std::nullopt;

    WheelbaseOffer offer;
    offer.wheel = GuidToString(wheel.guid);
    offer.shared = match.Shared();
    std::vector<std::string> models;
    std::vector<std::string> unrated;
    // Every model goes into the name, but only those with a rated torque become choices. An index
    // into choices is therefore not an index into match.models.
    for (const WheelbaseModel& m : match.models) {
        models.emplace_back(m.model);
        if (m.rated_nm == 0.0f) {
            unrated.emplace_back(m.model);
            continue;
        }
        const std::string label = offer.shared ? std::string(m.model) + ": " + Nm(m.rated_nm) + " Nm" : "Yes";
        offer.choices.push_back({WheelbaseName(m), label, m.rated_nm});
    }
    // This must come before the next check, which reads the first choice. A shared id is offered
    // even when the setting equals one of its torques, because the id can't tell which model is
    // attached.
    if (offer.choices.empty()) return std::nullopt;
    if (!offer.shared && Holds(currentNm, offer.choices.front().nm)) return std::nullopt;

    offer.name = std::string(match.models.front().maker) + " " + Join(models, "or");
    if (offer.shared) {
        // The count includes models without a rated torque, so two models with one choice still
        // read "one USB id for both".
        offer.question = offer.name + " found (" + (models.size() == 2 ? "one USB id for both" : "one USB id for all") +
                         "): set Wheelbase Max Torque to your model's rated torque?";
    } else {
        offer.question = offer.name + " found: set Wheelbase Max Torque to " + Nm(offer.choices.front().nm) + " Nm?";
    }
    if (!unrated.empty())
        offer.unrated = "No rated torque is listed for the " + Join(unrated, "and") + ": set it by hand.";
    return offer;
}

float AcceptWheelbaseOffer(const WheelbaseOffer& offer, size_t index, FfbSettings& settings,
                           WheelbaseAnswers& answers) {
    // A reference into the caller's settings, reached through the member pointer in the setting
    // table, so the assignment below changes the setting itself.
    float& setting = settings.*WheelbaseSetting().f;
    if (index >= offer.choices.size()) return setting;
    const WheelbaseChoice& choice = offer.choices[index];
    // The limited value, not the raw choice, is what gets stored in the answer, logged and
    // returned, so all three agree with the setting.
    setting = LimitToRange(choice.nm, LoadedRange(WheelbaseSetting()), settings);
    answers.Set(offer.wheel, WheelbaseAnswer{true, setting, choice.model});
    Logger::Instance().LogFile("[Wheel] Wheelbase Max Torque set to %s Nm for the %s, as the user chose.",
                               Nm(setting).c_str(), choice.model.c_str());
    return setting;
}

void DeclineWheelbaseOffer(const WheelbaseOffer& offer, WheelbaseAnswers& answers) {
    // No model was picked, so the answer carries the offer's whole name, which can list several
    // models, and a torque of 0.
    answers.Set(offer.wheel, WheelbaseAnswer{false, 0.0f, offer.name});
    Logger::Instance().LogFile(
        "[Wheel] Wheelbase Max Torque left as it is for the %s, as the user chose; "
        "not asked again for this wheel.",
        offer.name.c_str());
}

// Expects an offer with at least one choice, as MakeWheelbaseOffer returns: the unshared case
// reads the first one unchecked.
std::string HeadlessWheelbaseLine(const WheelbaseOffer& offer, float currentNm) {
    std::string line = "[Wheel] " + offer.question + " Not changed without a window (now " + Nm(currentNm) + " Nm): ";
    if (!offer.shared)
        return line + "to use it, set " + std::string(kKey) + "=" + Nm(offer.choices.front().nm) + " in config.ini.";
    std::vector<std::string> values;
    for (const WheelbaseChoice& c : offer.choices) values.push_back(Nm(c.nm) + " for the " + c.model);
    line += "to use your model's, set " + std::string(kKey) + " in config.ini to " + Join(values, "or") + ".";
    if (!offer.unrated.empty()) line += " " + offer.unrated;
    return line;
}

// No answer is recorded here, so the line can appear again on a later run until the wheel is
// answered or, for an unshared id, the setting holds the rated torque.
void LogWheelbaseOffer(const DeviceInfo& wheel, const WheelbaseAnswers& answers, float currentNm) {
    const std::optional<WheelbaseOffer> offer = MakeWheelbaseOffer(wheel, answers, currentNm);
    if (offer) Logger::Instance().Log("%s", HeadlessWheelbaseLine(*offer, currentNm).c_str());
}
