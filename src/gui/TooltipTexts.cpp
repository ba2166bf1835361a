#include "gui/TooltipTexts.h"

namespace {

// The tooltips of rows that are not a setting's own row (a setting's tooltip is in its row of
// the settings table). Texts are the user's documentation: keep wording and line breaks.
constexpr TooltipText kTooltips[] = {
    {"General FFB", "Use In-Game FFB (400Hz Native)",
     "Recommended for LMU 1.2+. Uses the high-frequency FFB channel\ndirectly from the game.\nMatches the game's "
     "internal physics rate for maximum fidelity."},
    {"General FFB", "Invert FFB Signal", "Check this if the wheel pulls away from center instead of aligning."},
    {"Grip & Slip Angle Estimation", "  Filter Window",
     "Savitzky-Golay filter window size (samples).\n\nLarger = Smoother but higher latency\nSmaller = Faster response "
     "but noisier\n\nRecommended:\n  Direct Drive: 11-15\n  Belt Drive: 15-21\n  Gear Drive: 21-31\n\nMust be ODD "
     "(enforced automatically)."},
    {"Stationary Vibration Gate", "Mute Below",
     "The speed below which all vibration effects (Road, Slide, Lockup, Spin)\nare completely muted to prevent idle "
     "shaking."},
    {"Stationary Vibration Gate", "Full Above",
     "The speed above which all vibration effects reach\ntheir full configured strength."},
    {"Telemetry Logger", "Enable Logging Logic",
     "Automatically start telemetry logging when entering a driving session."},
    {"Telemetry Logger", "Log Path", "Directory where the telemetry logs (compressed .bin files) will be saved."},
};

}  // namespace

const TooltipText* TooltipTable(std::size_t& count) {
    count = sizeof(kTooltips) / sizeof(kTooltips[0]);
    return kTooltips;
}

std::string_view TooltipFor(std::string_view section, std::string_view label) {
    for (const TooltipText& t : kTooltips) {
        if (t.section == section && t.label == label) return t.text;
    }
    return {};
}
