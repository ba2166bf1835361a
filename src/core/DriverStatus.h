#pragma once
// What the driver is told about the game and the wheel when something is not right: the reason and
// the next step, one line each. The window shows it under the connection and device rows; the
// main loop logs each change once (and a headless console shows it on stderr).
#include <cstdint>
#include <string>

class Config;
class DirectInputFFB;
class GameConnector;

struct ConnectionFacts {
    bool connected = false;
    bool wasConnected = false;  // connected at some time in this run
    std::string reason;         // why the last connection ended (GameConnector)
};

struct DeviceFacts {
    bool headless = false;
    bool active = false;
    int32_t updateFailure = 0;  // DirectInputFFB::LastUpdateFailure
    int wheelsListed = 0;       // attached wheels, the virtual one not counted
    int denied = 0;             // force-feedback devices that could not be opened (permission)
    bool remembered = false;    // last_device_guid is set
    bool rememberedListed = false;
    bool rememberedIsVirtual = false;
};

// Empty while all is well.
std::string GameStatusText(const ConnectionFacts& facts);
std::string DeviceStatusText(const DeviceFacts& facts);

// The platform's words on reaching a running game that Rimtor cannot see (DriverStatus_posix.cpp:
// the Proton bridge; DriverStatus_win32.cpp: nothing to add). Empty or starting with a space.
std::string UnreachableGameHint();

// Watches the game and the wheel from the main thread; logs every change of either text once.
class StatusWatch {
public:
    // Reads the game's connection, the wheel and the remembered wheel of the configuration.
    StatusWatch(bool headless, GameConnector& game, DirectInputFFB& wheel, const Config& config)
        : m_headless(headless), m_game(game), m_wheel(wheel), m_config(config) {}
    // Once per main-loop iteration; enumerates wheels at most every 2 s while none is active.
    void Tick(int64_t nowNs);
    const std::string& GameText() const { return m_gameText; }
    const std::string& DeviceText() const { return m_deviceText; }

private:
    void Report(const char* tag, const std::string& text);

    bool m_headless;
    GameConnector& m_game;
    DirectInputFFB& m_wheel;
    const Config& m_config;
    bool m_wasConnected = false;
    int64_t m_lastScanNs = INT64_MIN;
    bool m_rememberedListed = false;
    int m_wheelsListed = 0;
    std::string m_gameText, m_deviceText;
};
