/*
 * Asks the user whether a wheelbase's rated torque should become the torque setting, and applies
 * the answer. An offer is worked out once for each change of the selection count, kept in the
 * caller's state between frames and drawn until it is answered or overtaken by the setting. Clicks
 * are only recorded while the buttons are drawn; the answer is applied and saved at the end.
 */
#include "gui/WheelbaseOfferRow.h"

#include "config/Config.h"
#include "gui/ItemProbe.h"
#include "gui/SettingsPanel.h"
#include "io/DirectInputFFB.h"
#include "logging/Logger.h"
#include "settings/EngineSettings.h"

#include <imgui.h>

#include <cmath>
#include <string>

namespace {

// A narrow window (or a large UI scale) puts the next button on a line of its own.
void SameLineIfFits(const char* nextLabel) {
    // The true argument leaves out the part from "##" on, so "No##WheelbaseOffer" is measured as
    // "No".
    const float width = ImGui::CalcTextSize(nextLabel, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
    const float rightEdge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= rightEdge) ImGui::SameLine();
}

}  // namespace

void WheelbaseOfferRows(Config& config, DirectInputFFB& wheel, EngineSettings& settings, WheelbaseOfferState& s) {
    const uint32_t selections = wheel.SelectionCount();
    // The state starts at ~0u, so a count of 0 already differs and the first frame looks for an
    // offer.
    if (selections != s.selections_seen) {
        s.selections_seen = selections;
        s.offer = MakeWheelbaseOffer(wheel.SelectedDevice(), config.wheelbase_answers, settings.wheelbase_max_nm);
        if (s.offer) Logger::Instance().LogFile("[Wheel] Offered: %s", s.offer->question.c_str());
    }
    if (!s.offer) return;
    // Set by hand to the one model's torque meanwhile: nothing left to ask.
    if (!s.offer->shared && std::fabs(settings.wheelbase_max_nm - s.offer->choices.front().nm) < 0.05f) {
        // With a choice of 8 Nm, a setting of 7.97 is near enough to end the offer, while 7.9
        // keeps it.
        s.offer.reset();
        return;
    }

    const WheelbaseOffer& offer = *s.offer;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.85f, 1.0f, 1.0f));
    ImGui::TextWrapped("%s", offer.question.c_str());
    ImGui::PopStyleColor();
    NoteText("##WheelbaseOffer", offer.question.c_str());
    if (!offer.unrated.empty()) ImGui::TextDisabled("%s", offer.unrated.c_str());

    int chosen = -1;
    bool declined = false;
    for (size_t i = 0; i < offer.choices.size(); ++i) {
        // The index after "##" keeps ImGui's IDs distinct when two choices share a label.
        const std::string label = offer.choices[i].label + "##WheelbaseChoice" + std::to_string(i);
        if (i > 0) SameLineIfFits(label.c_str());
        if (ImGui::Button(label.c_str())) chosen = static_cast<int>(i);
        NoteItem(("Wheelbase choice " + std::to_string(i)).c_str());
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Set Wheelbase Max Torque to %g Nm, the %s's rated torque.",
                              static_cast<double>(offer.choices[i].nm), offer.choices[i].model.c_str());
        }
    }
    SameLineIfFits("No##WheelbaseOffer");
    if (ImGui::Button("No##WheelbaseOffer")) declined = true;
    NoteItem("Wheelbase No");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Keep Wheelbase Max Torque as it is; not asked again for this wheel.");

    // offer refers into s.offer, so the answer has to be applied before the reset; saving follows
    // so that the file holds the answer.
    if (chosen >= 0) AcceptWheelbaseOffer(offer, static_cast<size_t>(chosen), settings, config.wheelbase_answers);
    if (declined) DeclineWheelbaseOffer(offer, config.wheelbase_answers);
    if (chosen >= 0 || declined) {
        s.offer.reset();
        SaveConfiguration(config, settings);
    }
}
