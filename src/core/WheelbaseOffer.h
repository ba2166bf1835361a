#pragma once
// A recognised wheelbase's rated torque offered for Wheelbase Max Torque (wheelbase_max_nm): the
// question for the selected wheel, what the user's yes or no does, and the line a run without a
// window logs instead. Nothing here changes the setting unless the user said yes to a choice; the
// answer is kept per wheel (config/WheelbaseAnswers.h), so an answered wheel is not asked again,
// whatever the setting is changed to later.
#include "config/WheelbaseAnswers.h"
#include "io/FfbDevice.h"

#include <optional>
#include <string>
#include <vector>

struct FfbSettings;

struct WheelbaseChoice {
    std::string model;  // "Moza R16"
    std::string label;  // the choice's button: "R16: 16 Nm"
    float nm = 0.0f;    // within the setting's range
};

struct WheelbaseOffer {
    std::string wheel;                     // the wheel's GUID text: the answer's key
    std::string name;                      // "Moza R9"; "Moza R16 or R21" where one id covers several models
    bool shared = false;                   // one id, several models: the user picks one of `choices` (or no)
    std::string question;                  // "Moza R9 found: set Wheelbase Max Torque to 9 Nm?"
    std::vector<WheelbaseChoice> choices;  // one, for Yes, unless shared
    std::string unrated;  // "No rated torque is listed for the T248 and T128: set it by hand."; or empty
};

// The offer for `wheel`, or none: its id is not a known base, no model of it has a rated torque,
// the wheel already has an answer (also one given under its other mode or an older GUID form), or
// the setting already holds the torque of its one model.
std::optional<WheelbaseOffer> MakeWheelbaseOffer(const DeviceInfo& wheel, const WheelbaseAnswers& answers,
                                                 float currentNm);

// Yes to choice `index`: the setting takes its torque, held to the setting's range, and the answer
// is recorded. Returns the torque the setting now holds; for an index out of range nothing changes
// and the current value is returned.
float AcceptWheelbaseOffer(const WheelbaseOffer& offer, size_t index, FfbSettings& settings, WheelbaseAnswers& answers);
// No: the setting stays as it is, and the answer is recorded.
void DeclineWheelbaseOffer(const WheelbaseOffer& offer, WheelbaseAnswers& answers);

// Without a window: the offer and how to take it up in config.ini, one line.
std::string HeadlessWheelbaseLine(const WheelbaseOffer& offer, float currentNm);
// Logs that line for the selected wheel when it has an offer; the setting is never changed.
void LogWheelbaseOffer(const DeviceInfo& wheel, const WheelbaseAnswers& answers, float currentNm);
