#pragma once
// What the user answered when Rimtor, having recognised the wheelbase, offered its rated torque for
// Wheelbase Max Torque: per wheel, so that an answered wheel is not asked again. The wheel is named
// by its GUID text, the form last_device_guid holds.
//
// Kept in config.ini's [WheelbaseAnswers], after every other section, written only when there is an
// answer. Line rule: <GUID>=no or <GUID>=<Nm>, then optionally the model in parentheses for whoever
// reads the file: "{346E0002-0003-0000-...}=9 (Moza R9)". A version of Rimtor that does not know
// the section reads its lines as top-section keys that name no setting, and ignores them.
#include <map>
#include <string>
#include <string_view>

struct WheelbaseAnswer {
    bool accepted = false;  // false: the user said no; the setting stays theirs
    float nm = 0.0f;        // the torque set, when accepted
    std::string model;      // "Moza R9"; may be empty
    friend bool operator==(const WheelbaseAnswer&, const WheelbaseAnswer&) = default;
};

class WheelbaseAnswers {
public:
    static constexpr std::string_view kHeader = "[WheelbaseAnswers]";

    // The configuration holds the answers of config.ini (Config::wheelbase_answers): its Load reads
    // them afresh, its Save writes them.

    // By wheel, the GUID text in upper case.
    const std::map<std::string, WheelbaseAnswer>& All() const { return m_answers; }
    // An answer for a wheel given as a GUID text (either case); false, nothing stored, for any
    // other text.
    bool Set(std::string_view wheel, const WheelbaseAnswer& answer);
    void Clear() { m_answers.clear(); }

    // One line of the section (trimmed, not a comment). A line that is not an answer is logged and
    // skipped, so the first save keeps the file it came from as config.ini.bak.
    void ReadLine(std::string_view line);
    // The section at the end of `out`, nothing when there is no answer.
    void AppendSection(std::string& out) const;

private:
    std::map<std::string, WheelbaseAnswer> m_answers;
};
