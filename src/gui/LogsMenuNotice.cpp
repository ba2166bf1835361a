/*
 * Keeps the launcher's message until it is dismissed or, for "no log yet", until a log turns up.
 */
#include "gui/LogsMenuNotice.h"

#include "gui/LogAnalyzerLauncher.h"

namespace {

constexpr double kLookIntervalS = 1.0;

}  // namespace

void LogsMenuNotice::Show(std::string text, const std::string& logDir) {
    m_text = std::move(text);
    m_logDir = logDir;
    m_waitingForLog = !m_text.empty() && m_text == NoLogYetText(logDir);
    // Negative means no look yet, so the next Refresh looks at once.
    m_lastLookS = -1.0;
}

void LogsMenuNotice::Refresh(double nowS) {
    if (!m_waitingForLog || m_text.empty()) return;
    if (m_lastLookS >= 0.0 && nowS - m_lastLookS < kLookIntervalS) return;
    m_lastLookS = nowS;
    std::string found;
    if (FindNewestLog(m_logDir, found)) {
        m_text.clear();
        m_waitingForLog = false;
    }
}
