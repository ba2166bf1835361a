#pragma once
// Buttons on the wheel as hotkeys: which button does what, kept in config.ini's
// [ButtonBindings] section at the file's end (written only when a button is bound; older
// versions ignore the section), and the main thread's state around them that the window shows.
// A binding names the wheel by its GUID text (the form of last_device_guid) and the platform's
// button code, so the same button number of another wheel is another button.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ButtonAction : int { MasterGainUp, MasterGainDown, NextPreset, PreviousPreset, Marker, ToggleLog };
inline constexpr int kButtonActionCount = 6;

// config.ini's key ("master_gain_up").
std::string_view ButtonActionKey(ButtonAction action);
// The window's row label ("Master gain +5 %").
const char* ButtonActionLabel(ButtonAction action);

struct ButtonBinding {
    std::string wheel;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    uint32_t code = 0;
};

// A GUID text in the one form config.ini keeps: braces, dashes, 32 hex digits.
bool IsGuidText(std::string_view text);

class ButtonBindings {
public:
    const std::optional<ButtonBinding>& Get(ButtonAction action) const { return m_bound[Index(action)]; }
    // Binds the button to the action; an action the same button did before loses it, so one
    // press never does two things.
    void Bind(ButtonAction action, const ButtonBinding& binding);
    void Clear(ButtonAction action) { m_bound[Index(action)].reset(); }
    void ClearAll();
    bool Empty() const;

    // One line of [ButtonBindings]; false with the reason when the line is dropped.
    bool ReadLine(std::string_view line, std::string* problem);
    // The section with its header, after an empty line; nothing when no button is bound.
    void AppendSection(std::string& out) const;

private:
    static size_t Index(ButtonAction a) { return static_cast<size_t>(a); }
    std::array<std::optional<ButtonBinding>, kButtonActionCount> m_bound;
};

// config.ini's side: the section's header, and its reading (a dropped line is logged with its
// reason, the other lines are kept).
inline constexpr std::string_view kButtonBindingsHeader = "[ButtonBindings]";
void ReadButtonBindingLine(ButtonBindings& bindings, std::string_view line);

// What the window shows about the buttons, kept by the main thread between frames.
struct ButtonHotkeyState {
    int binding_action = -1;  // the action waiting for "Press a button"; -1: none
    std::string message;      // the last action carried out ("Button 5: master gain 75 %")
    int64_t message_at_ns = 0;
    // Counts presets applied from a button; the preset panel follows the count.
    uint32_t preset_applies = 0;
    int applied_preset = -1;
    // The preset the window's panel shows selected (-1: no window, or none); next and previous
    // count from it, else from last_preset_name.
    int panel_preset = -1;
};

// How long the window shows the last action.
inline constexpr int64_t kButtonMessageNs = 2000000000LL;
