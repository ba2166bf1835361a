/*
 * Runs the window's frame code with no display and finds widgets by the screen positions they
 * report. While the constructor runs, g_itemProbe points at Record, which keeps item centres in
 * one map shared by the whole process; Click looks a label up there and plays a mouse press over
 * several frames. After construction the probe is off, and callers time Frame or draw single
 * windows from the scene's state. ImGui calls go to the current context and the destructor
 * destroys that one, so keep one scene alive at a time.
 */
#pragma once
// A headless ImGui context showing the whole window at its heaviest: graph mode, full plot
// buffers, every section of the settings grid and of the graphs window opened by clicks.
#include "../tests/support/PlatformParts.h"
#include "config/Config.h"
#include "config/PresetBindings.h"
#include "core/FilePlaces.h"
#include "ffb/FFBEngine.h"
#include "game/GameConnector.h"
#include "gui/GuiFrame.h"
#include "gui/IGuiPlatform.h"
#include "gui/ItemProbe.h"
#include "gui/Theme.h"
#include "io/DirectInputFFB.h"
#include "logging/TelemetryLogger.h"

#include <imgui.h>

#include <cstdio>
#include <map>
#include <string>

namespace gui_bench {

inline std::map<std::string, ImVec2>& Centres() {
    static std::map<std::string, ImVec2> c;
    return c;
}
// A corner pair (10, 20) and (110, 40) is stored as (60, 30). A label reported twice keeps the
// later position.
inline void Record(const char* id, ImVec2 mn, ImVec2 mx) {
    Centres()[id] = ImVec2((mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f);
}

// Both file dialogs return false at once and leave the path alone, so a frame never waits for a
// user.
class NullPlatform : public IGuiPlatform {
public:
    void SetAlwaysOnTop(bool) override {}
    void ResizeWindow(int, int, int, int) override {}
    void SaveWindowGeometry(bool) override {}
    bool OpenPresetFileDialog(std::string&) override { return false; }
    bool SavePresetFileDialog(std::string&, const std::string&) override { return false; }
    void* GetWindowHandle() override { return nullptr; }
};

class Scene {
public:
    // `settings` is what the window edits; the engine itself may serve as its own record.
    explicit Scene(FFBEngine& engine) : Scene(engine.SettingsForTest(), engine) {}
    // Switches features on in the caller's settings record and keeps references to both arguments,
    // which must therefore outlive the scene.
    Scene(EngineSettings& settings, FFBEngine& engine) : m_settings(settings), m_engine(engine) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1400, 5000);
        io.DeltaTime = 1.0f / 60.0f;
        // Without an ini file no window layout is read from or left for another run.
        io.IniFilename = nullptr;
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k + 1;
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        // Fetching the pixels builds the font atlas, which NewFrame requires; no renderer is here
        // to do it, and the pixels themselves go unused.
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        ApplyTheme(ImGui::GetStyle());
        m_config.show_graphs = true;
        m_settings.slope_detection_enabled = true;
        m_settings.flatspot_suppression = true;
        m_settings.static_notch_enabled = true;
        m_settings.stutter_safety_enabled = true;
        m_settings.abs_pulse_enabled = true;
        m_settings.slide_enabled = true;
        // Ten seconds of varying values in every buffer.
        std::vector<FFBSnapshot> batch(100);
        for (int round = 0; round < 40; ++round) {
            for (size_t i = 0; i < batch.size(); ++i) {
                // The ramp repeats every 97 samples, so batches of 100 differ: round 1 starts at
                // 100 % 97 = 3, giving 3/97, about 0.031.
                const float v = static_cast<float>((round * 100 + static_cast<int>(i)) % 97) / 97.0f;
                float* f = reinterpret_cast<float*>(&batch[i]);
                for (int j = 0; j < 52; ++j) f[j] = v * static_cast<float>(j % 7 - 3);
            }
            m_state.graphs.Feed(batch);
        }
        g_itemProbe = &Record;
        // Layout settles over the first frames (column widths, window sizes).
        for (int i = 0; i < 3; ++i) Frame();
        // Opening a section moves what lies below it. Click ends with a frame, so the next label
        // is looked up at its new place.
        for (const char* node :
             {"Advanced Settings", "Stationary Vibration Gate", "Telemetry Logger", "Advanced Slope Settings",
              "B. Internal Physics (Brain)", "C. Raw Game Telemetry (Input)"}) {
            Click(node);
        }
        // Off the display, the pointer hovers over nothing in the frames that follow.
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        // Drops centres from earlier frames, so the check below sees just what the last frame
        // reported.
        Centres().clear();
        Frame();
        g_itemProbe = nullptr;
        for (const char* inner : {"Mute Below", "  Slope Threshold", "Calc Front Grip"}) {
            if (!Centres().count(inner)) std::fprintf(stderr, "scene: \"%s\" is not shown\n", inner);
        }
    }
    ~Scene() { ImGui::DestroyContext(); }

    void Frame(int64_t nowNs = 0) {
        ImGui::NewFrame();
        BuildFrame(m_state,
                   WindowParts{m_config, m_settings, m_engine, m_follower, m_places, platform_parts.game,
                               *platform_parts.wheels, m_telemetry, m_buttons, m_wheelTest},
                   m_platform, nowNs);
        ImGui::Render();
    }
    GuiFrameState& State() { return m_state; }
    Config& Configuration() { return m_config; }
    const PresetFollower& Follower() const { return m_follower; }
    ButtonHotkeyState& Buttons() { return m_buttons; }
    WheelTestLink& WheelTest() { return m_wheelTest; }
    TelemetryLogger& Telemetry() { return m_telemetry; }
    NullPlatform& Platform() { return m_platform; }

private:
    // ImGui detects a click from changes between frames, hence one frame each for hover, press and
    // release. An unknown label is skipped without a message.
    void Click(const char* id) {
        auto it = Centres().find(id);
        if (it == Centres().end()) return;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = it->second;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }

    EngineSettings& m_settings;
    FFBEngine& m_engine;
    GuiFrameState m_state;
    NullPlatform m_platform;
    Config m_config;
    // Must stay declared after m_config, which its initialiser takes.
    PresetFollower m_follower{m_config};
    ButtonHotkeyState m_buttons;
    WheelTestLink m_wheelTest;
    TelemetryLogger m_telemetry;
    FilePlaces m_places;  // the working directory
    PlatformParts platform_parts;
};

}  // namespace gui_bench
