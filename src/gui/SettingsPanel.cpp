#include "gui/SettingsPanel.h"

#include "config/Config.h"
#include "ffb/FFBEngine.h"
#include "gui/GraphData.h"
#include "gui/ItemProbe.h"
#include "gui/RowWidgets.h"
#include "gui/SettingsRows.h"
#include "gui/TooltipTexts.h"
#include "logging/TelemetryLogger.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Widgets edit a copy of their setting; only a change is written back into the window's record.

constexpr float kKmhPerMs = 3.6f;
const ImVec4 kGreen(0, 1, 0, 1);
const ImVec4 kRed(1, 0, 0, 1);
const ImVec4 kOrange(1, 0.5f, 0, 1);

bool* BoolField(EngineSettings& e, const PanelRow& row) {
    if (std::strcmp(row.key, "invert_force") == 0) return &e.invert_force;
    return row.def && row.def->b ? &(e.*(row.def->b)) : nullptr;
}
float* FloatField(EngineSettings& e, const PanelRow& row) {
    return row.def && row.def->f ? &(e.*(row.def->f)) : nullptr;
}
int* IntField(EngineSettings& e, const PanelRow& row) { return row.def && row.def->i ? &(e.*(row.def->i)) : nullptr; }

bool MakeReadout(const PanelRow& row, float value, ReadoutLine& out) {
    int ms = 0;
    switch (row.readout) {
        case Readout::None: return false;
        case Readout::Latency:
        case Readout::LatencyX100: {
            ms = static_cast<int>(std::lround(value * (row.readout == Readout::Latency ? 1000.0f : 100.0f)));
            const bool ok = ms < 15;
            std::snprintf(out.text, sizeof out.text, "Latency: %d ms - %s", ms, ok ? "OK" : "High");
            out.colour = ok ? kGreen : kRed;
            return true;
        }
        case Readout::KickLatency:
        case Readout::GyroLatency:
            ms = static_cast<int>(std::lround(value * 1000.0f));
            std::snprintf(out.text, sizeof out.text, "Latency: %d ms", ms);
            out.colour = ms <= (row.readout == Readout::KickLatency ? 15 : 20) ? kGreen : kRed;
            return true;
        case Readout::Simulation:
            ms = static_cast<int>(std::lround(value * 1000.0f));
            std::snprintf(out.text, sizeof out.text, "Simulation: %d ms", ms);
            out.colour = ImVec4(0.5f, 0.5f, 1, 1);
            return true;
    }
    return false;
}

// The slider's display format for a value: the row's own, or a percent text made for the value.
void DisplayFormat(const PanelRow& row, float value, char (&out)[64]) {
    if (row.value_format == ValueFormat::Percent) {
        char pct[32];
        PercentFormat(pct, value);
        std::snprintf(out, sizeof out, "%s", pct);
    } else if (row.value_format == ValueFormat::PercentTorque) {
        PercentTorqueFormat(out, value, row.torque_nm);
    } else {
        std::snprintf(out, sizeof out, "%s", row.format);
    }
}

void HoverTooltip(std::string_view text) {
    if (!text.empty() && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

// The speed gate moves the upper edge up when the lower one comes within 0.1 m/s of it.
void KeepGateOrder(EngineSettings& e) {
    if (e.speed_gate_upper <= e.speed_gate_lower + 0.1f) e.speed_gate_upper = e.speed_gate_lower + 0.5f;
}

// The filter window in samples: an odd count, its latency as the readout.
void FilterWindowRow(Config& cfg, EngineSettings& e, const PanelRow& row, std::string_view tip) {
    // A grid row: the latency it gives stands above the track, like the other readouts.
    ReadoutLine readout;
    const float latency = static_cast<float>(e.slope_sg_window) * 0.5f * 2.5f;
    std::snprintf(readout.text, sizeof readout.text, "~%.0f ms latency", latency);
    readout.colour = latency < 25.0f ? kGreen : kOrange;
    float window = static_cast<float>(e.slope_sg_window);
    const SliderResult r = SettingSlider(row.label, &window, 5.0f, 41.0f, "%.0f", ImGui::CalcTextSize("100.00 Hz").x,
                                         tip, &readout);
    if (r.changed) {
        int odd = static_cast<int>(std::lround(window));
        // An arrow key's fine step moves to the next odd window.
        if (odd == e.slope_sg_window) odd += window > static_cast<float>(odd) ? 2 : -2;
        if (odd % 2 == 0) odd += 1;
        e.slope_sg_window = std::clamp(odd, 5, 41);
    }
    if (r.finished) SaveConfiguration(cfg, e);
}

// An edge of the speed gate, in km/h.
void SpeedGateRow(Config& cfg, EngineSettings& e, const PanelRow& row, std::string_view tip) {
    const bool lower = row.custom == CustomRow::MuteBelow;
    float kmh = (lower ? e.speed_gate_lower : e.speed_gate_upper) * kKmhPerMs;
    ImGui::TextUnformatted(row.label);
    NoteItem(row.label);
    ImGui::SameLine();
    const std::string id = std::string("##") + row.label;
    const SliderResult r = ValueSlider(id.c_str(), &kmh, lower ? 0.0f : 1.0f, lower ? 20.0f : 50.0f, "%.1f km/h",
                                       ValueTextWidth("%.1f km/h", 50.0f));
    if (r.changed) {
        (lower ? e.speed_gate_lower : e.speed_gate_upper) = kmh / kKmhPerMs;
        KeepGateOrder(e);
    }
    if (r.hovered && !r.active && !tip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    if (r.finished) SaveConfiguration(cfg, e);
}

void LogPathRow(Config& cfg, EngineSettings& e, const PanelRow& row, std::string_view tip) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", cfg.log_path.c_str());
    // The force loop reads the path when it starts a log.
    if (ImGui::InputText(row.label, buf, 255)) cfg.log_path = buf;
    const bool finished = ImGui::IsItemDeactivatedAfterEdit();
    NoteItem(row.label);
    HoverTooltip(tip);
    if (finished) SaveConfiguration(cfg, e);
}

void DrawCustomRow(Config& cfg, TelemetryLogger& telemetry, EngineSettings& e, const FFBEngine& live,
                   const GraphData& graphs, const PanelRow& row, std::string_view tip) {
    switch (row.custom) {
        case CustomRow::None: return;
        case CustomRow::SteeringText: {
            char text[128];
            std::snprintf(text, sizeof text, row.label, graphs.steering_angle_deg, graphs.steering_range_deg);
            GridText(text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            NoteItem(row.label);
            NextGridRow();
            return;
        }
        case CustomRow::FlatspotFrequencies: {
            GridText(row.label);
            NoteItem(row.label);
            ImGui::NextColumn();
            ImGui::TextDisabled("%.1f Hz / %.1f Hz",
                                live.GetReadouts().torque_frequency.load(std::memory_order_relaxed),
                                live.GetReadouts().wheel_frequency.load(std::memory_order_relaxed));
            ImGui::NextColumn();
            return;
        }
        case CustomRow::SlopeBoostNote:
            GridText(row.label, kOrange);
            NoteItem(row.label);
            NextGridRow();
            return;
        case CustomRow::FilterWindow: FilterWindowRow(cfg, e, row, tip); return;
        case CustomRow::LiveSlope: {
            char text[128];
            std::snprintf(text, sizeof text, row.label,
                          live.GetReadouts().slope_current.load(std::memory_order_relaxed),
                          live.GetReadouts().slope_grip.load(std::memory_order_relaxed) * 100.0);
            GridText(text);
            NoteItem(row.label);
            NextGridRow();
            return;
        }
        case CustomRow::MuteBelow:
        case CustomRow::FullAbove: SpeedGateRow(cfg, e, row, tip); return;
        case CustomRow::EnableLogging: {
            // The force loop reads the flag when the player starts driving.
            bool armed = cfg.auto_start_logging;
            if (ImGui::Checkbox(row.label, &armed)) {
                cfg.auto_start_logging = armed;
                SaveConfiguration(cfg, e);
            }
            NoteItem(row.label);
            HoverTooltip(tip);
            return;
        }
        case CustomRow::LogPath: LogPathRow(cfg, e, row, tip); return;
        case CustomRow::LogFileName: {
            TelemetryLogger& logger = telemetry;
            if (logger.IsLogging()) ImGui::BulletText(row.label, logger.FileName().c_str());
            return;
        }
    }
}

void SliderRow(Config& cfg, EngineSettings& e, const PanelRow& row, std::string_view tip) {
    float* v = FloatField(e, row);
    if (!v) return;
    char format[64];
    char atMin[64];
    char atMax[64];
    DisplayFormat(row, *v, format);
    DisplayFormat(row, row.min, atMin);
    DisplayFormat(row, row.max, atMax);
    // At least a common width, so that most tracks of the grid line up.
    const float valueWidth = std::max(
        {ValueTextWidth(atMin, row.min), ValueTextWidth(atMax, row.max), ImGui::CalcTextSize("100.00 Hz").x});
    ReadoutLine readout;
    const bool hasReadout = MakeReadout(row, *v, readout);
    float edited = *v;
    const SliderResult r = SettingSlider(row.label, &edited, row.min, row.max, format, valueWidth, tip,
                                         hasReadout ? &readout : nullptr);
    if (r.changed) *v = edited;
    if (r.finished) SaveConfiguration(cfg, e);
}

void CheckRow(Config& cfg, EngineSettings& e, FFBEngine& live, const PanelRow& row, std::string_view tip) {
    if (row.action == RowAction::TorqueSourceCheck) {
        bool inGame = e.torque_source == 1;
        if (SettingCheckbox(row.label, &inGame, tip)) {
            e.torque_source = inGame ? 1 : 0;
            SaveConfiguration(cfg, e);
        }
        return;
    }
    bool* b = BoolField(e, row);
    if (!b) return;
    bool edited = *b;
    if (SettingCheckbox(row.label, &edited, tip)) {
        *b = edited;
        // The engine carries these out on its next computation, after the new settings.
        if (row.action == RowAction::ResetNormWhenOff && !edited) live.RequestNormalizationReset();
        if (row.action == RowAction::SlopeReset && edited) live.RequestSlopeReset();
        SaveConfiguration(cfg, e);
    }
}

void ComboRow(Config& cfg, EngineSettings& e, const PanelRow& row, std::string_view tip) {
    int* i = IntField(e, row);
    if (!i) return;
    int edited = *i;
    if (SettingCombo(row.label, &edited, row.items, row.item_count, tip)) {
        *i = edited;
        SaveConfiguration(cfg, e);
    }
}

void DrawSettingRow(Config& cfg, EngineSettings& e, FFBEngine& live, const PanelRow& row, std::string_view tip) {
    switch (row.kind) {
        case RowKind::Slider: SliderRow(cfg, e, row, tip); return;
        case RowKind::Check: CheckRow(cfg, e, live, row, tip); return;
        case RowKind::Combo: ComboRow(cfg, e, row, tip); return;
        default: return;
    }
}

// The two columns of the grid, begun again after every section header: the headers span the
// window, so their names are never cut at the first column's edge.
void BeginGrid() {
    // The columns start at the section's indent; the line between them stays at one place.
    const float indent = ImGui::GetCursorPosX() - ImGui::GetStyle().WindowPadding.x;
    ImGui::Columns(2, "SettingsGrid", false);
    ImGui::SetColumnWidth(0, ImGui::GetWindowWidth() * 0.45f - indent);
}

struct OpenSection {
    const char* label;
    RowKind kind;
};

// The walk down the panel's rows: the sections open around the current row, and a closed or
// hidden section being passed over.
class PanelWalk {
public:
    PanelWalk(Config& cfg, TelemetryLogger& telemetry, EngineSettings& e, FFBEngine& live, const GraphData& graphs)
        : m_cfg(cfg), m_telemetry(telemetry), m_e(e), m_live(live), m_graphs(graphs) {}

    void Row(const PanelRow& row) {
        if (Skipped(row)) return;
        const char* section = m_depth > 0 ? m_stack[m_depth - 1].label : "";
        switch (row.kind) {
            case RowKind::Section:
            case RowKind::SubSection:
            case RowKind::ClosedNode:
            case RowKind::Header: OpenSectionRow(row); break;
            case RowKind::End: CloseSection(); break;
            case RowKind::Spacing: ImGui::Spacing(); break;
            case RowKind::Separator: ImGui::Separator(); break;
            case RowKind::Caption:
                GridText(row.label, ImVec4(row.colour[0], row.colour[1], row.colour[2], row.colour[3]));
                NoteItem(row.label);
                NextGridRow();
                break;
            case RowKind::PlainCaption:
                GridText(row.label);
                NoteItem(row.label);
                NextGridRow();
                break;
            case RowKind::Custom:
                DrawCustomRow(m_cfg, m_telemetry, m_e, m_live, m_graphs, row, RowTooltip(row, section));
                break;
            default: DrawSettingRow(m_cfg, m_e, m_live, row, RowTooltip(row, section)); break;
        }
    }

    // Every section is closed by its End row; this only guards against a table fault.
    void CloseAll() {
        while (m_depth > 0) {
            if (m_stack[--m_depth].kind == RowKind::Header) {
                ImGui::Unindent();
            } else {
                ImGui::TreePop();
            }
        }
    }

private:
    // True for a row inside a closed or hidden section, and for a hidden row (which, when it
    // starts a section, hides the section).
    bool Skipped(const PanelRow& row) {
        if (m_skip > 0) {
            if (IsSectionStart(row.kind)) ++m_skip;
            if (row.kind == RowKind::End) --m_skip;
            return true;
        }
        if (row.visible && !row.visible(m_e)) {
            if (IsSectionStart(row.kind)) m_skip = 1;
            return true;
        }
        return false;
    }

    void OpenSectionRow(const PanelRow& row) {
        bool open = false;
        ImGui::Columns(1);
        if (row.kind == RowKind::Header) {
            open = ImGui::CollapsingHeader(row.label);
        } else {
            ImGuiTreeNodeFlags flags = 0;
            if (row.kind == RowKind::Section) flags = ImGuiTreeNodeFlags_Framed | ImGuiTreeNodeFlags_DefaultOpen;
            if (row.kind == RowKind::SubSection) flags = ImGuiTreeNodeFlags_DefaultOpen;
            open = ImGui::TreeNodeEx(row.label, flags);
        }
        NoteItem(row.label);
        // A header's content is no grid: it takes the window's width.
        if (row.kind == RowKind::Header && open) {
            ImGui::Indent();
            m_inHeader = true;
        } else if (!m_inHeader) {
            BeginGrid();
        }
        if (!open) {
            m_skip = 1;
            return;
        }
        m_stack[m_depth++] = OpenSection{row.label, row.kind};
    }

    void CloseSection() {
        if (m_depth == 0) return;
        const OpenSection closing = m_stack[--m_depth];
        if (closing.kind == RowKind::Header) {
            ImGui::Unindent();
            m_inHeader = false;
            BeginGrid();
        } else {
            ImGui::TreePop();
            // Back at the outer section's indent.
            if (!m_inHeader) {
                ImGui::Columns(1);
                BeginGrid();
            }
        }
    }

    Config& m_cfg;
    TelemetryLogger& m_telemetry;
    EngineSettings& m_e;
    FFBEngine& m_live;
    const GraphData& m_graphs;
    // Sections stay shallow (three levels at most).
    OpenSection m_stack[8];
    int m_depth = 0;
    int m_skip = 0;  // nesting depth of a closed or hidden section being passed over
    bool m_inHeader = false;
};

}  // namespace

void SaveConfiguration(Config& cfg, const EngineSettings& settings) { cfg.Save(settings, cfg.default_path); }

void DrawSettingsPanel(Config& cfg, TelemetryLogger& telemetry, EngineSettings& e, FFBEngine& live,
                       const GraphData& graphs) {
    ImGui::Spacing();
    BeginGrid();
    PanelWalk walk(cfg, telemetry, e, live, graphs);
    for (const PanelRow& row : SettingsPanelRows()) walk.Row(row);
    walk.CloseAll();
    ImGui::Columns(1);
}
