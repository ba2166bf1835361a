#pragma once
// The settings panel as one table of rows in drawing order: sections, captions, the setting rows
// and the few special rows. The layout names a setting by key; its label, widget, range, format
// and tooltip come from the setting's row in the settings table, so the panel holds no second
// description of a setting.
#include "settings/Settings.h"

#include <cstddef>
#include <span>
#include <string_view>

enum class RowKind : unsigned char {
    Section,     // framed tree node, open by default
    SubSection,  // unframed tree node, open by default
    ClosedNode,  // unframed tree node, closed by default
    Header,      // collapsing header, closed by default; its content makes no row moves
    End,         // closes the innermost section
    Slider,
    Check,
    Combo,
    Spacing,
    Separator,
    Caption,       // coloured text spanning a row
    PlainCaption,  // text spanning a row
    Custom,
};

// Rows that open a section, closed by an End row.
constexpr bool IsSectionStart(RowKind k) {
    return k == RowKind::Section || k == RowKind::SubSection || k == RowKind::ClosedNode || k == RowKind::Header;
}

// The line drawn above a slider.
enum class Readout : unsigned char {
    None,
    Latency,      // "Latency: %d ms - OK/High", value x 1000, red from 15 ms
    LatencyX100,  // the same with value x 100
    KickLatency,  // "Latency: %d ms", red above 15 ms
    GyroLatency,  // "Latency: %d ms", red above 20 ms
    Simulation,   // "Simulation: %d ms"
};

// What a change does besides writing the value and saving.
enum class RowAction : unsigned char {
    Save,
    TorqueSourceCheck,  // check box bound to torque_source == 1
    ResetNormWhenOff,   // turning it off resets the normalization
    SlopeReset,         // turning it on clears the slope history
};

enum class CustomRow : unsigned char {
    None,
    SteeringText,
    FlatspotFrequencies,
    SlopeBoostNote,
    FilterWindow,
    LiveSlope,
    MuteBelow,
    FullAbove,
    EnableLogging,
    LogPath,
    LogFileName,
};

struct PanelRow {
    RowKind kind = RowKind::Custom;
    const char* label = "";
    const char* key = nullptr;        // configuration key (setting rows)
    const SettingDef* def = nullptr;  // the setting bound; null for invert_force and rows of no setting
    int def_index = -1;               // its place in the settings table (compile-time checks use it)
    float min = 0.0f;
    float max = 0.0f;
    const char* format = "%.2f";
    ValueFormat value_format = ValueFormat::Plain;
    float torque_nm = 0.0f;  // nominal torque at 100% (percent-and-torque format)
    Readout readout = Readout::None;
    bool (*visible)(const FfbSettings&) = nullptr;  // null: always shown
    const char* const* items = nullptr;             // combo items
    int item_count = 0;
    float colour[4] = {1, 1, 1, 1};  // captions
    CustomRow custom = CustomRow::None;
    RowAction action = RowAction::Save;
    std::string_view tooltip;  // a setting's own row: its tooltip
};

std::span<const PanelRow> SettingsPanelRows();

// The tooltip of a row drawn inside `section`: a setting row's own, or the text kept for rows
// that are not a setting's own row. Empty when the row has none.
std::string_view RowTooltip(const PanelRow& row, std::string_view section);

// Arrow-key step of a slider with this range.
float SliderStep(float min, float max);
