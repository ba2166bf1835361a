/*
 * Draws the control that starts a wheel test and the coloured line that reports on it, afresh on
 * each ImGui frame. The button only hands a start or a refusal to the client; the line reads the
 * client's status back, so the client is the one state the two functions share.
 */
#include "gui/WheelTestRow.h"

#include "gui/ItemProbe.h"
#include "io/DirectInputFFB.h"

#include <imgui.h>

#include <string>

namespace {

constexpr const char* kButton = "Test wheel";

}  // namespace

void WheelTestButton(WheelTestClient& client, const DirectInputFFB& wheel) {
    // The width is worked out before the button is drawn, as label plus padding on both sides: a
    // 70 pixel label with padding of 4 needs 78.
    const float width = ImGui::CalcTextSize(kButton).x + ImGui::GetStyle().FramePadding.x * 2;
    const float rightEdge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= rightEdge) ImGui::SameLine();
    // Read once, because Start() below may change the answer before the tooltip check in the same
    // frame.
    const bool busy = client.Busy();
    ImGui::BeginDisabled(busy);
    if (ImGui::Button(kButton)) {
        if (wheel.IsActive()) {
            client.Start();
        } else {
            client.Refuse(WheelTestReason::NoWheel);
        }
    }
    NoteItem(kButton);
    if (!busy && ImGui::IsItemHovered()) {
        const char* tip =
            "Pushes the rim gently to the right, then to the left (0.5 s each), to show whether\n"
            "the force goes the right way. Only while you are not driving.\n"
            "Strength: Wheel Test Strength under Wheel Output.";
        ImGui::SetTooltip("%s", tip);
        NoteText("##Tooltip", tip);
    }
    ImGui::EndDisabled();
}

void WheelTestResultLine(const WheelTestClient& client) {
    const WheelTestStatus status = client.Status();
    std::string text;
    ImVec4 colour(1, 1, 1, 1);
    switch (status.phase) {
        // Leaves before the colour is pushed, so push and pop stay paired.
        case WheelTestPhase::None: return;
        case WheelTestPhase::Running:
            text = "Wheel test: pushing right, then left...";
            colour = ImVec4(1, 1, 0.4f, 1);
            break;
        case WheelTestPhase::Done:
            text = kWheelTestDoneText;
            colour = ImVec4(0.4f, 1, 0.4f, 1);
            break;
        case WheelTestPhase::Refused:
            text = std::string("Wheel test refused: ") + WheelTestReasonText(status.reason);
            colour = ImVec4(1, 0.75f, 0.4f, 1);
            break;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
    NoteText("##WheelTest", text.c_str());
    NoteItem("##WheelTest");
}
