/*
 * Draws the analysis window beside the main panel: loop rates and game state first, then the plots
 * of output forces, internal physics and raw telemetry. DrawGraphsWindow copies the rates into a
 * local record and takes everything else from its arguments, so the plots come from buffers filled
 * beforehand. PlotRow draws one labelled graph with its figures on top, and OverlayPlots puts two
 * graphs into one rectangle. ReadGameStatus gathers the connector's state into the plain record
 * that the drawing takes.
 */
#include "gui/GraphsWindow.h"

#include "base/Globals.h"
#include "base/LoopRates.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "gui/ItemProbe.h"
#include "gui/UiScale.h"
#include "gui/WindowGeometry.h"

#include <imgui.h>

#include <cstdio>
#include <mutex>

namespace {

const ImVec4 kGood(0.4f, 1.0f, 0.4f, 1.0f);
const ImVec4 kFair(1.0f, 1.0f, 0.4f, 1.0f);
const ImVec4 kBad(1.0f, 0.4f, 0.4f, 1.0f);
const ImVec4 kGrey(0.7f, 0.7f, 0.7f, 1.0f);
const ImVec4 kCaption(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kCyan(0.0f, 1.0f, 1.0f, 1.0f);

// Colours the rate by its share of the target: for 400 Hz it is green from 380, yellow from 300
// and red below, so a rate of 0 is red. The closing NextColumn lets successive calls fill the
// columns from left to right.
void RateCell(const char* name, double rate, double target) {
    ImGui::TextUnformatted(name);
    const ImVec4 colour = rate >= 0.95 * target ? kGood : rate >= 0.75 * target ? kFair : kBad;
    ImGui::TextColored(colour, "%.1f Hz", rate);
    ImGui::NextColumn();
}

// Two buffers in one rectangle: the second drawn over the first on a transparent frame.
void OverlayPlots(const char* idA, const PlotBuffer& a, ImVec4 colourA, const char* idB, const PlotBuffer& b,
                  ImVec4 colourB, float lo, float hi) {
    // Both plots start here. They also share lo and hi, so their heights can be compared directly.
    const ImVec2 origin = ImGui::GetCursorPos();
    ImGui::PushStyleColor(ImGuiCol_PlotLines, colourA);
    ImGui::PlotLines(idA, a.Data(), PlotBuffer::kSize, a.Offset(), nullptr, lo, hi, ImVec2(0, Px(40)));
    ImGui::PopStyleColor();
    // Taken before the cursor goes back, so that the layout can later continue below the pair.
    const ImVec2 after = ImGui::GetCursorPos();
    ImGui::SetCursorPos(origin);
    // With the usual opaque frame the second plot would cover the first.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_PlotLines, colourB);
    ImGui::PlotLines(idB, b.Data(), PlotBuffer::kSize, b.Offset(), nullptr, lo, hi, ImVec2(0, Px(40)));
    // Two colours were pushed for the second plot, and both must come off the stack.
    ImGui::PopStyleColor(2);
    ImGui::SetCursorPos(after);
}

}  // namespace

// The enums become plain ints here, the form SessionTypeName and PlayerControlName take.
GameStatus ReadGameStatus(GameConnector& game) {
    GameStatus s;
    s.connected = game.IsConnected();
    s.session_active = game.SessionActive();
    s.in_realtime = game.InRealtime();
    s.session_type = static_cast<int>(game.SessionType());
    s.player_control = static_cast<int>(game.PlayerControl());
    return s;
}

// The graph's name stands above it, and the newest, lowest and highest values are written into its
// upper left corner. `tooltip` may be null, in which case hovering shows nothing.
void PlotRow(const char* label, const PlotBuffer& buffer, float lo, float hi, float height, const char* tooltip) {
    ImGui::TextUnformatted(label);
    char id[96];
    // "##" hides the text but keeps it as the ImGui ID, so labels have to differ within one ID
    // scope. Longer labels are cut to fit the buffer.
    std::snprintf(id, sizeof id, "##%s", label);
    // The buffer is a ring: Offset tells PlotLines at which element to start reading, so the curve
    // runs on across the wrap.
    ImGui::PlotLines(id, buffer.Data(), PlotBuffer::kSize, buffer.Offset(), nullptr, lo, hi, ImVec2(0, Px(height)));
    NoteItem(label);
    if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);

    // These calls describe the item submitted last, so they must come before another widget
    // replaces the plot in that role.
    const ImVec2 rmin = ImGui::GetItemRectMin();
    const float plotWidth = ImGui::GetItemRectSize().x;
    float mn = 0.0f, mx = 0.0f;
    buffer.MinMax(mn, mx);
    // The 4 pixels taken off are the 2 pixel inset at each side. The callback measures text in the
    // current font, so the fit follows the interface scale.
    const std::string text = PlotStatsLabel(buffer.Newest(), mn, mx, plotWidth - 4.0f,
                                            [](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x; });
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 at(rmin.x + 2.0f, rmin.y + 2.0f);
    // Drawing through the draw list takes no layout space, so the figures lie over the plot
    // without moving the next row. The dark rectangle comes first, since later shapes cover
    // earlier ones.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(at.x - 1.0f, at.y), ImVec2(at.x + size.x + 2.0f, at.y + size.y), IM_COL32(0, 0, 0, 90));
    draw->AddText(at, IM_COL32(255, 255, 255, 255), text.c_str());
}

void DrawGraphsWindow(const EngineSettings& settings, const LiveLoopRates* loopRates, const GraphData& g,
                      const GameStatus& game) {
    // Without a rates source all rates stay 0: the cells turn red, but no sample rate warning
    // appears, because it needs telemetry above 1 Hz.
    LoopRates rates;
    if (loopRates) {
        rates.loop = LiveLoopRates::Read(loopRates->loop_hz);
        rates.physics = LiveLoopRates::Read(loopRates->physics_hz);
        rates.telemetry = LiveLoopRates::Read(loopRates->telemetry_hz);
        rates.hardware = LiveLoopRates::Read(loopRates->hardware_hz);
        rates.shaft_torque = LiveLoopRates::Read(loopRates->shaft_torque_hz);
        rates.game_torque = LiveLoopRates::Read(loopRates->game_torque_hz);
    }
    const int torqueSource = settings.torque_source;
    const bool slopeOn = settings.slope_detection_enabled;

    // The window starts where the main panel's width ends and takes what is left of the work area.
    // With a work area 1600 wide and a panel of 500, it gets 1100.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float mainWidth = Px(static_cast<float>(kMainWindowWidthInGraphMode));
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + mainWidth, vp->WorkPos.y));
    ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x - mainWidth, vp->WorkSize.y));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    ImGui::Begin("FFB Analysis", nullptr, flags);

    // The result is kept in a variable so that NoteItem follows the header directly and also runs
    // while the section is closed. The sections below do the same.
    const bool healthOpen = ImGui::CollapsingHeader("System Health", ImGuiTreeNodeFlags_DefaultOpen);
    NoteItem("System Health");
    if (healthOpen) {
        // Six columns for the six cells that follow; the last NextColumn wraps round, and
        // Columns(1) then returns to full width.
        ImGui::Columns(6, "RateCols", false);
        RateCell("USB Loop", rates.loop, 1000);
        RateCell("Physics", rates.physics, 400);
        RateCell("Telemetry", rates.telemetry, 100);
        RateCell("Hardware", rates.hardware, 1000);
        RateCell("S.Torque", rates.shaft_torque, 100);
        RateCell("G.Torque", rates.game_torque, 400);
        ImGui::Columns(1);
        ImGui::Separator();

        if (!game.connected) {
            ImGui::TextColored(kBad, "Sim: Disconnected from LMU");
        } else {
            // State and control are shown only while a session is active; otherwise the connected
            // game is reported as being in its main menu.
            if (game.session_active) {
                ImGui::TextColored(kGood, "Sim: %s", "Track Loaded");
                ImGui::SameLine();
                ImGui::TextColored(kGrey, "| Session: %s", SessionTypeName(game.session_type));
                if (game.in_realtime) {
                    ImGui::TextColored(kGood, "State: %s", "Driving");
                } else {
                    ImGui::TextColored(kFair, "State: %s", "In Menu");
                }
                ImGui::SameLine();
                ImGui::TextColored(kGrey, "| Control: %s", PlayerControlName(game.player_control));
            } else {
                ImGui::TextColored(kGrey, "Sim: %s", "Main Menu");
            }
        }
        // Part of this section, so closing the header hides the warning too.
        if (SampleRateWarning(rates, torqueSource, game.connected)) {
            ImGui::TextColored(ImVec4(1, 1, 0, 1), "Warning: Sub-optimal sample rates detected. Check game settings.");
        }
        ImGui::Separator();
    }

    // Stands outside the sections, so it shows even when all of them are closed. It follows the
    // latest snapshot and disappears once a good time step arrives.
    if (g.dt_invalid) {
        ImGui::TextColored(ImVec4(1, 0, 0, 1), "TELEMETRY WARNINGS: - Invalid DeltaTime");
        ImGui::Separator();
    }

    const bool outputOpen = ImGui::CollapsingHeader("A. FFB Components (Output)", ImGuiTreeNodeFlags_DefaultOpen);
    NoteItem("A. FFB Components (Output)");
    if (outputOpen) {
        PlotRow("Total Output", g[kGTotal], -1.0f, 1.0f, 60.0f);
        ImGui::Separator();
        // Each NextColumn below starts the next group. Columns(1) has to close the set, or the
        // following header would be squeezed into a column.
        ImGui::Columns(3, "FFBMain", false);
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 1, 1), "[Main Forces]");
        PlotRow("Base Torque (Nm)", g[kGBase], -30, 30);
        PlotRow("SoP (Chassis G)", g[kGSopBase], -20, 20);
        PlotRow("Yaw Kick", g[kGYawKick], -20, 20);
        PlotRow("Rear Align", g[kGRearTorque], -20, 20);
        PlotRow("Gyro Damping", g[kGGyroDamping], -20, 20);
        PlotRow("Scrub Drag", g[kGScrubDrag], -20, 20);
        PlotRow("Soft Lock", g[kGSoftLock], -50, 50);
        ImGui::NextColumn();
        ImGui::TextColored(ImVec4(1, 0.7f, 0.7f, 1), "[Modifiers]");
        PlotRow("Lateral G Boost", g[kGOversteerBoost], -20, 20);
        PlotRow("Understeer Cut", g[kGUndersteerDrop], -20, 20);
        // The range ends above 1 so that a curve at 1.0 stays clear of the upper edge.
        PlotRow("Clipping", g[kGClipping], 0.0f, 1.1f);
        ImGui::NextColumn();
        ImGui::TextColored(ImVec4(0.7f, 1, 0.7f, 1), "[Textures]");
        PlotRow("Road Texture", g[kGRoadTexture], -10, 10);
        PlotRow("Slide Texture", g[kGSlideTexture], -10, 10);
        PlotRow("Lockup Vib", g[kGLockupVibration], -10, 10);
        PlotRow("Spin Vib", g[kGSpinVibration], -10, 10);
        PlotRow("Bottoming", g[kGBottoming], -10, 10);
        ImGui::Columns(1);
    }

    // Unlike the two sections above, this one and the next start closed.
    const bool physicsOpen = ImGui::CollapsingHeader("B. Internal Physics (Brain)");
    NoteItem("B. Internal Physics (Brain)");
    if (physicsOpen) {
        ImGui::Columns(3, "PhysCols", false);
        ImGui::TextColored(kCaption, "[Loads]");
        ImGui::Text("Front: %.0f N | Rear: %.0f N", g[kGFrontLoad].Newest(), g[kGRearLoad].Newest());
        // Front is cyan and rear magenta. PlotLines clamps to its range, so 12000 N is drawn at
        // the top edge while the line of text above still gives the real figure.
        OverlayPlots("##CLoadF", g[kGFrontLoad], ImVec4(0, 1, 1, 1), "##CLoadR", g[kGRearLoad], ImVec4(1, 0, 1, 1),
                     0.0f, 10000.0f);
        ImGui::NextColumn();
        ImGui::TextColored(kCaption, "[Grip/Slip]");
        PlotRow("Calc Front Grip", g[kGFrontGrip], 0.0f, 1.2f);
        PlotRow("Calc Rear Grip", g[kGRearGrip], 0.0f, 1.2f);
        PlotRow("Front Slip Ratio", g[kGFrontSlipRatio], -1, 1);
        PlotRow("Front Slip Angle", g[kGFrontSlipAngle], 0, 1);
        PlotRow("Rear Slip Angle", g[kGRearSlipAngle], 0, 1);
        // The row is left out while slope detection is off, and the rows around it keep their
        // order.
        if (slopeOn) PlotRow("Slope", g[kGSlope], -5, 5);
        ImGui::NextColumn();
        ImGui::TextColored(kCaption, "[Forces]");
        PlotRow("Calc Rear Lat Force", g[kGRearLateralForce], -5000, 5000);
        ImGui::Columns(1);
    }

    const bool rawOpen = ImGui::CollapsingHeader("C. Raw Game Telemetry (Input)");
    NoteItem("C. Raw Game Telemetry (Input)");
    if (rawOpen) {
        ImGui::Columns(4, "TelCols", false);
        ImGui::TextColored(kCyan, "[Driver Input]");
        // The three torque rows share one range, so the selected signal can be compared with both
        // sources by eye. Their height is written out because the tooltip comes after it in the
        // parameter list.
        PlotRow("Selected Torque", g[kGRawTorque], -30, 30, 40.0f,
                "The torque value currently being used as the base for FFB calculations.");
        PlotRow("Shaft Torque (100Hz)", g[kGShaftTorque], -30, 30, 40.0f,
                "Standard rF2 physics channel (typically 100Hz).");
        PlotRow("In-Game FFB (400Hz)", g[kGGameTorque], -30, 30, 40.0f,
                "New LMU high-frequency channel (native 400Hz).");
        PlotRow("Steering Input", g[kGSteering], -1, 1);
        ImGui::TextUnformatted("Combined Input");
        // Brake in red and throttle in green over the same 0 to 1 range, which makes overlapping
        // pedal use visible.
        OverlayPlots("##BrkComb", g[kGBrake], ImVec4(1, 0, 0, 1), "##ThrComb", g[kGThrottle], ImVec4(0, 1, 0, 1), 0.0f,
                     1.0f);
        ImGui::NextColumn();
        ImGui::TextColored(kCyan, "[Vehicle State]");
        PlotRow("Lat Accel", g[kGLateralAccel], -20, 20);
        PlotRow("Speed (m/s)", g[kGVelocityZ], 0, 100);
        ImGui::NextColumn();
        ImGui::TextColored(kCyan, "[Raw Tire Data]");
        PlotRow("Raw Front Load", g[kGFrontTireLoad], 0, 10000);
        PlotRow("Raw Front Grip", g[kGFrontGripRaw], 0.0f, 1.2f);
        PlotRow("Raw Rear Grip", g[kGRearGripRaw], 0.0f, 1.2f);
        ImGui::NextColumn();
        ImGui::TextColored(kCyan, "[Patch Velocities]");
        PlotRow("F-Lat PatchVel", g[kGFrontPatchVelLat], 0, 20);
        PlotRow("R-Lat PatchVel", g[kGRearPatchVelLat], 0, 20);
        PlotRow("F-Long PatchVel", g[kGFrontPatchVelLong], -20, 20);
        PlotRow("R-Long PatchVel", g[kGRearPatchVelLong], -20, 20);
        ImGui::Columns(1);
    }

    // ImGui requires End for every Begin, whatever Begin returned, so no path above may return
    // early.
    ImGui::End();
}
