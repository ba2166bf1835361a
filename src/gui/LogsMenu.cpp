/*
 * Draws the "Logs" menu and keeps its answer in the bar between frames. Choosing the item hands
 * AnalyzeLastLog's text to a notice that outlives the frame; each later frame lets the notice look
 * for a log, then draws what text is left.
 */
#include "gui/LogsMenu.h"

#include "core/FilePlaces.h"
#include "gui/LogAnalyzerLauncher.h"

#include <imgui.h>

namespace {

constexpr double kLookIntervalS = 1.0;

}  // namespace

void LogsMenuNotice::Show(std::string text, const std::string& logDir) {
    m_text = std::move(text);
    m_logDir = logDir;
    m_waitingForLog = !m_text.empty() && m_text == NoLogYetText(logDir);
    m_lastLookS = -1.0;
}

void LogsMenuNotice::Refresh(double nowS) {
    if (!m_waitingForLog || m_text.empty()) return;
    // A look at 10.0 s blocks one at 10.6 s; the next may come at 11.0 s.
    if (m_lastLookS >= 0.0 && nowS - m_lastLookS < kLookIntervalS) return;
    m_lastLookS = nowS;
    std::string found;
    if (FindNewestLog(m_logDir, found)) {
        m_text.clear();
        m_waitingForLog = false;
    }
}

void DrawLogsMenuBar(const FilePlaces& places, const std::string& logPath) {
    static LogsMenuNotice s_notice;
    if (ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("Logs")) {
            if (ImGui::MenuItem("Analyze last log")) {
                // Resolved once and passed to both calls: Show recognises the "no log yet" text by
                // building it again from the same directory.
                const std::string logDir = places.LogDirectory(logPath);
                s_notice.Show(AnalyzeLastLog(logDir), logDir);
            }
            ImGui::EndMenu();
        }
        s_notice.Refresh(ImGui::GetTime());
        if (!s_notice.Text().empty()) {
            ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", s_notice.Text().c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Click to dismiss.");
            if (ImGui::IsItemClicked()) s_notice.Dismiss();
        }
        ImGui::EndMainMenuBar();
    }
}
