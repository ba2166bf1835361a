#pragma once
// The wheel's buttons reaching each action, whatever carries them (the stand-in kernel's key
// events, a stand-in DirectInput device's button state): the transport presses, holds and lets
// go; the cases bind every action through "Press a button" and check what each press did.
#include "base/LogRequest.h"
#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "core/ButtonHotkeys.h"
#include "io/ButtonReader.h"
#include "logging/TelemetryLogger.h"
#include "settings/EngineSettings.h"

#include <gtest/gtest.h>

#include <string>

class ButtonTransport {
public:
    virtual ~ButtonTransport() = default;
    virtual Guid Wheel() const = 0;
    // A distinct button of the wheel for each n.
    virtual uint32_t Code(int n) const = 0;
    // The button goes down / stays down a while (auto-repeat, or more polls) / comes up; each
    // lets the reader take what the wheel sent.
    virtual void Down(uint32_t code) = 0;
    virtual void Hold(uint32_t code) = 0;
    virtual void Up(uint32_t code) = 0;
    virtual ButtonReader& Reader() = 0;
};

struct ButtonActionRig {
    ButtonActionRig(ButtonTransport& w, Config& c) : wheel(w), config(c), hotkeys(c) {}
    ButtonTransport& wheel;
    Config& config;
    EngineSettings settings;
    TelemetryLogger logger;  // never started: a marker then has no log to go to
    ButtonHotkeys hotkeys;
    int64_t now = 1000;

    // A click: down and up, then the main thread's turn. Returns how many presses did something.
    int Click(uint32_t code) {
        wheel.Down(code);
        wheel.Up(code);
        return hotkeys.Poll(wheel.Reader(), settings, logger, now += 1000000);
    }
    uint32_t CodeOf(ButtonAction a) const { return wheel.Code(static_cast<int>(a)); }
};

// Binds every action to its own button with "Press a button", as the window does.
inline void BindEveryAction(ButtonActionRig& rig) {
    for (int i = 0; i < kButtonActionCount; ++i) {
        rig.hotkeys.State().binding_action = i;
        ASSERT_EQ(rig.Click(rig.wheel.Code(i)), 1);
        const std::optional<ButtonBinding>& b = rig.config.button_bindings.Get(static_cast<ButtonAction>(i));
        ASSERT_TRUE(b.has_value()) << i;
        EXPECT_EQ(b->code, rig.wheel.Code(i));
        EXPECT_EQ(b->wheel, GuidToString(rig.wheel.Wheel()));
        EXPECT_EQ(rig.hotkeys.State().binding_action, -1);
    }
}

// Each action from its button, then what holding and letting go do. Config's presets must be
// loaded and the working directory a scratch one (the presets and the log switch save).
inline void CheckEveryAction(ButtonActionRig& rig) {
    BindEveryAction(rig);
    if (::testing::Test::HasFatalFailure()) return;
    ButtonHotkeyState& state = rig.hotkeys.State();

    struct GainCase {
        ButtonAction action;
        float before, after;
        const char* shown;
    };
    for (const GainCase& c : {GainCase{ButtonAction::MasterGainUp, 0.70f, 0.75f, "master gain 75 %"},
                              GainCase{ButtonAction::MasterGainUp, 1.98f, 2.00f, "master gain 200 %"},
                              GainCase{ButtonAction::MasterGainUp, 2.00f, 2.00f, "master gain 200 %"},
                              GainCase{ButtonAction::MasterGainDown, 0.70f, 0.65f, "master gain 65 %"},
                              GainCase{ButtonAction::MasterGainDown, 0.02f, 0.00f, "master gain 0 %"}}) {
        rig.settings.gain = c.before;
        EXPECT_EQ(rig.Click(rig.CodeOf(c.action)), 1);
        EXPECT_FLOAT_EQ(rig.settings.gain, c.after) << c.before;
        EXPECT_EQ(state.message, ButtonName(rig.CodeOf(c.action)) + ": " + c.shown);
    }

    // Presets in the list's order, round at both ends, counted from the one in use.
    ASSERT_GE(rig.config.presets.size(), 3u);
    const size_t last = rig.config.presets.size() - 1;
    state.panel_preset = -1;
    rig.config.last_preset_name = rig.config.presets[0].name;
    EXPECT_EQ(rig.Click(rig.CodeOf(ButtonAction::NextPreset)), 1);
    EXPECT_EQ(rig.config.last_preset_name, rig.config.presets[1].name);
    EXPECT_EQ(state.applied_preset, 1);
    EXPECT_FALSE(rig.config.IsPresetModified(1, rig.settings));
    state.panel_preset = 0;
    EXPECT_EQ(rig.Click(rig.CodeOf(ButtonAction::PreviousPreset)), 1);
    EXPECT_EQ(rig.config.last_preset_name, rig.config.presets[last].name);
    EXPECT_EQ(state.applied_preset, static_cast<int>(last));
    EXPECT_EQ(rig.Click(rig.CodeOf(ButtonAction::NextPreset)), 1);
    EXPECT_EQ(state.applied_preset, 0);

    EXPECT_EQ(rig.Click(rig.CodeOf(ButtonAction::Marker)), 1);
    EXPECT_NE(state.message.find("marker not recorded"), std::string::npos) << state.message;

    // The log switch goes where the window's START LOGGING sends it.
    LogRequestChannel channel;
    LogSwitchSender sender(channel);
    rig.config.auto_start_logging = false;
    sender.Follow(rig.config.auto_start_logging);
    channel.TakeNewest();
    EXPECT_EQ(rig.Click(rig.CodeOf(ButtonAction::ToggleLog)), 1);
    sender.Follow(rig.config.auto_start_logging);
    const LogRequest* request = channel.TakeNewest();
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->armed);
    EXPECT_EQ(rig.Click(rig.CodeOf(ButtonAction::ToggleLog)), 1);
    sender.Follow(rig.config.auto_start_logging);
    request = channel.TakeNewest();
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->armed);

    // Held down (the kernel's auto-repeat, or many polls) and let go: one step only.
    rig.settings.gain = 0.5f;
    const uint32_t up = rig.CodeOf(ButtonAction::MasterGainUp);
    rig.wheel.Down(up);
    for (int i = 0; i < 3; ++i) rig.wheel.Hold(up);
    rig.wheel.Up(up);
    EXPECT_EQ(rig.hotkeys.Poll(rig.wheel.Reader(), rig.settings, rig.logger, rig.now += 1000000), 1);
    EXPECT_FLOAT_EQ(rig.settings.gain, 0.55f);

    // A button nobody bound belongs to the game; the same button of another wheel is another one.
    EXPECT_EQ(rig.Click(rig.wheel.Code(kButtonActionCount)), 0);
    Guid other = rig.wheel.Wheel();
    other.Data4[7] ^= 0xFF;
    rig.config.button_bindings.Bind(ButtonAction::MasterGainUp, ButtonBinding{GuidToString(other), up});
    EXPECT_EQ(rig.Click(up), 0);
    EXPECT_FLOAT_EQ(rig.settings.gain, 0.55f);
}
