#pragma once
// The "Logs" menu of the main menu bar, and what it says after "Analyze last log", shown in the
// menu bar until it is clicked. "No telemetry log yet" is withdrawn by itself once the log directory holds a log (the
// driver pressed START LOGGING and drove), so the bar does not go on saying so beside a recording.
#include <string>

struct FilePlaces;

class LogsMenuNotice {
public:
    // The launcher's answer for `logDir` (empty: nothing to say).
    void Show(std::string text, const std::string& logDir);
    // While "no log yet" shows, looks for a log at most once a second (`nowS`: any clock in seconds).
    void Refresh(double nowS);
    void Dismiss() { m_text.clear(); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    std::string m_logDir;
    bool m_waitingForLog = false;
    double m_lastLookS = -1.0;
};

// The "Logs" menu; `logPath` is the setting, resolved against the process's file places when the
// item is chosen.
void DrawLogsMenuBar(const FilePlaces& places, const std::string& logPath);
