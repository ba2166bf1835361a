#pragma once
// The tooltips of the settings panel's rows that are not a setting's own row (invert_force, the
// second view of torque_source, the custom rows), keyed by section and row label. A setting's
// tooltip stands in its row of the settings table.
#include <cstddef>
#include <string_view>

struct TooltipText {
    std::string_view section;
    std::string_view label;
    std::string_view text;
};

// Shown under every setting slider's tooltip.
inline constexpr std::string_view kFineTuneHint = "Fine Tune: Arrow Keys | Exact: Ctrl+Click";

// All texts, in panel order.
const TooltipText* TooltipTable(std::size_t& count);

// The text for a row, or an empty view when the row has none.
std::string_view TooltipFor(std::string_view section, std::string_view label);
