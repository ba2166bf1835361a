#pragma once
// The window's telemetry-log switch, handed to the force loop as a request it carries out: armed,
// the loop starts a log whenever the player drives; disarmed, it ends the log running and starts
// none. Only the loop starts and stops the log, so a switch can never race what the loop last
// took from the window. The mailbox keeps the newest switch only, which is the one that counts.
#include "base/SettingsMailbox.h"

struct LogRequest {
    bool armed = false;
};

using LogRequestChannel = SettingsMailbox<LogRequest>;

// The window's side: sends the switch the first time and whenever it changed since.
class LogSwitchSender {
public:
    explicit LogSwitchSender(LogRequestChannel& channel) : m_channel(channel) {}

    void Follow(bool armed) {
        if (m_sent && armed == m_armed) return;
        m_sent = true;
        m_armed = armed;
        m_channel.Publish(LogRequest{armed});
    }

private:
    LogRequestChannel& m_channel;
    bool m_sent = false;
    bool m_armed = false;
};
