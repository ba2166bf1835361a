/*
 * Turns the state of the game connection and the wheel into one line of advice each, and reports a
 * line when it changes. StatusWatch::Tick gathers plain facts, GameStatusText and DeviceStatusText
 * choose the words from those facts alone, and Report writes them out. Wheel scans are spaced out,
 * so their results are kept in members and reused by the ticks in between. Without a window, Tick
 * also selects the remembered wheel when it appears.
 */
#include "core/DriverStatus.h"

#include "base/DocPaths.h"
#include "config/Config.h"
#include "game/GameConnector.h"
#include "io/DirectInputFFB.h"
#include "io/RememberedWheel.h"
#include "io/WheelModeText.h"
#include "logging/Logger.h"

#include <cstdio>

namespace {

// 2000 ms in nanoseconds, which is 2 s.
constexpr int64_t kScanIntervalNs = 2000LL * 1000000LL;

}  // namespace

// A lost connection and one never made get different advice. With an empty reason the first
// sentence is just "Game exited."; otherwise the reason follows a colon.
std::string GameStatusText(const ConnectionFacts& f) {
    if (f.connected) return {};
    if (f.wasConnected) {
        // The reason may carry parentheses of its own: it follows a colon.
        return "Game exited" + (f.reason.empty() ? std::string() : ": " + f.reason) +
               ". Waiting for it; Rimtor connects again by itself when the game is back.";
    }
    return std::string("Game not running: start Le Mans Ultimate; Rimtor connects by itself.") + UnreachableGameHint();
}

// The first matching case wins, so the order runs from the most specific cause to the most
// general.
std::string DeviceStatusText(const DeviceFacts& f) {
    if (f.active) {
        // With an active wheel only its last update failure counts; the scan results are not
        // looked at. A code not named below gives no text.
        const DiResult rc = f.updateFailure;
        if (rc == di::kInputLost || rc == di::kUnplugged || rc == di::kNotAcquired) {
            return std::string("Wheel lost (") + DirectInputFFB::ErrorText(rc) +
                   ") Check its cable and power; Rimtor takes it back by itself when it answers.";
        }
        if (rc == di::kAccessDenied || rc == di::kNotExclusiveAcquired) return WheelTakenStatusText();
        return {};
    }
    const std::string pick = f.headless ? "set last_device_guid in config.ini (pick the wheel once in the window)"
                                        : "pick it in FFB Device";
    // The wheel is attached but not active, so advice to plug it in would mislead.
    if (f.remembered && f.rememberedListed) {
        return "The wheel could not be opened: another program may hold it; see the [DI] lines in the "
               "debug log." +
               std::string(f.headless ? "" : " Pick it again in FFB Device to retry.");
    }
    // Asked before the "not plugged in" case, because a device without permission is missing from
    // the list just like an absent one. Once some real wheel is listed, denied devices are not
    // mentioned.
    if (f.wheelsListed == 0 && f.denied > 0) {
        return "Permission denied on " + std::to_string(f.denied) +
               " force-feedback device(s), so no wheel can be seen: install the udev rule (the package installs "
               "it; by hand: see " +
               kWheelsDoc + ") and plug the wheel in again.";
    }
    // The virtual wheel can't be plugged in, so it falls through to the general cases below.
    if (f.remembered && !f.rememberedIsVirtual) {
        return std::string("The remembered wheel is not plugged in: plug it in and switch it on") +
               (f.headless ? "; Rimtor picks it up by itself."
                           : ", then press Rescan (or pick another in FFB Device).");
    }
    if (f.wheelsListed == 0) {
        return std::string("No wheel found: plug in the wheel and switch it on") +
               (f.headless ? ", then start Rimtor again; to try without hardware, set last_device_guid=" +
                                 DirectInputFFB::GuidToString(kVirtualWheelGuid) + " (the virtual wheel)."
                           : ", then press Rescan; to try without hardware, pick \"Virtual Wheel (no hardware)\".");
    }
    // Left for when real wheels are listed and none is remembered, or the virtual one is
    // remembered but not active.
    return "No wheel chosen: " + pick + ".";
}

// Both texts start empty, so a problem present on the first tick is reported at once.
void StatusWatch::Tick(int64_t nowNs) {
    GameConnector& game = m_game;
    ConnectionFacts g;
    g.connected = game.Source() != GameSource::None;
    // Never cleared, so after one connection the text speaks of an exited game, not of one that
    // was never started.
    if (g.connected) m_wasConnected = true;
    g.wasConnected = m_wasConnected;
    // Read only while disconnected, when the force loop is not copying under the same mutex.
    if (!g.connected && m_wasConnected) g.reason = game.LastDisconnectReason();
    const std::string gameText = GameStatusText(g);
    if (gameText != m_gameText) {
        m_gameText = gameText;
        Report("[Game]", m_gameText);
    }

    DirectInputFFB& wheel = m_wheel;
    DeviceFacts d;
    d.headless = m_headless;
    d.active = wheel.IsActive();
    d.updateFailure = wheel.LastUpdateFailure();
    d.remembered = !m_config.last_device_guid.empty();
    const Guid wanted = d.remembered ? DirectInputFFB::StringToGuid(m_config.last_device_guid) : Guid{};
    d.rememberedIsVirtual = d.remembered && wanted == kVirtualWheelGuid;
    // The INT64_MIN test has to come first: subtracting that start value from the time would
    // overflow. After a scan at 10 s the next comes at 12 s at the earliest, and none runs while a
    // wheel is active.
    if (!d.active && (m_lastScanNs == INT64_MIN || nowNs - m_lastScanNs >= kScanIntervalNs)) {
        m_lastScanNs = nowNs;
        // Kept to notice the step from not listed to listed. A wheel that stays listed but can't
        // be opened is therefore not tried again on each scan. The member starts false, so a wheel
        // found by the first scan counts as new.
        const bool wasListed = m_rememberedListed;
        m_wheelsListed = 0;
        m_rememberedListed = false;
        const std::vector<DeviceInfo> devices = wheel.EnumerateDevices();
        // The virtual wheel is left out, or "No wheel found" could never be reached while it is
        // listed.
        for (const DeviceInfo& device : devices)
            if (device.guid != kVirtualWheelGuid) ++m_wheelsListed;
        m_rememberedListed = d.remembered && FindRememberedWheel(devices, wanted).index >= 0;
        // Without a window nothing else would take a wheel plugged in after start.
        if (m_headless && m_rememberedListed && !wasListed) {
            // Updates the fact for this same tick, so a wheel just taken isn't reported as
            // missing.
            d.active = wheel.SelectDeviceByGuidString(m_config.last_device_guid);
        }
    }
    d.wheelsListed = m_wheelsListed;
    d.rememberedListed = m_rememberedListed;
    d.denied = d.active ? 0 : wheel.DeniedDevices();
    const std::string deviceText = DeviceStatusText(d);
    if (deviceText != m_deviceText) {
        m_deviceText = deviceText;
        Report("[Wheel]", m_deviceText);
    }
}

void StatusWatch::Report(const char* tag, const std::string& text) {
    // Recovery is silent, but Tick has already stored the empty text, so the same problem is
    // reported again if it returns.
    if (text.empty()) return;
    Logger::Instance().LogFile("%s %s", tag, text.c_str());
    if (m_headless) std::fprintf(stderr, "%s %s\n", tag, text.c_str());
}
