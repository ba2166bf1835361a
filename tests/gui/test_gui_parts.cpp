// The window's building blocks that need no ImGui frame: the row and tooltip tables, plot
// buffers and the graph feed, the sample-rate warning and window placement.
#include "../support/TextFiles.h"
#include "gui/ClipMeter.h"
#include "gui/GraphData.h"
#include "gui/PlotBuffer.h"
#include "gui/SettingsRows.h"
#include "gui/TooltipTexts.h"
#include "gui/WindowGeometry.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// These checks call the building blocks directly with fixed inputs and no fixture, one test per
// block or table. The row tests walk the flat list from SettingsPanelRows and keep a stack of open
// section labels, because a tooltip is found by section and label together. One of them also
// compares the whole table with a recorded text file, so a changed row means a changed record. The
// numeric tests mostly sit on both sides of a threshold, so moving a limit or swapping < for <=
// shows up as a failed case.
TEST(SettingsRowTable, RowsBindToSettingsOfTheirWidgetTypeAndUseEveryTooltip) {
    std::set<std::pair<std::string, std::string>> used;
    std::vector<const char*> sections;
    int depth = 0;
    for (const PanelRow& row : SettingsPanelRows()) {
        if (IsSectionStart(row.kind)) {
            sections.push_back(row.label);
            ++depth;
            continue;
        }
        if (row.kind == RowKind::End) {
            // An assertion that stops the test, because pop_back on an empty vector is undefined.
            ASSERT_GT(depth, 0) << "End without a section";
            --depth;
            sections.pop_back();
            continue;
        }
        const std::string section = sections.empty() ? "" : sections.back();
        // Noted before the key check, so a row without a setting still counts as the user of its
        // tooltip.
        if (!TooltipFor(section, row.label).empty()) used.insert({section, row.label});
        if (!row.key) continue;
        SCOPED_TRACE(row.key);
        if (std::strcmp(row.key, "invert_force") == 0) continue;  // an engine member, not a preset setting
        const SettingDef* d = row.def;
        // Stops here on a null definition, since the following checks dereference it.
        ASSERT_NE(d, nullptr) << "row not bound to its setting";
        EXPECT_EQ(d->key, row.key);
        if (row.kind == RowKind::Slider) {
            EXPECT_EQ(d->type, SettingType::Float);
            EXPECT_LT(row.min, row.max);
        }
        if (row.kind == RowKind::Combo) {
            EXPECT_EQ(d->type, SettingType::Int);
        }
        // A check row with the TorqueSourceCheck action is exempt, so its setting need not be a
        // Bool.
        if (row.kind == RowKind::Check && row.action != RowAction::TorqueSourceCheck) {
            EXPECT_EQ(d->type, SettingType::Bool);
        }
    }
    EXPECT_EQ(depth, 0) << "every section is closed";

    // The reverse direction: a label changed in the row table alone leaves its tooltip entry
    // unmatched, and the failure names that entry.
    std::size_t count = 0;
    const TooltipText* table = TooltipTable(count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(used.count({std::string(table[i].section), std::string(table[i].label)}))
            << "tooltip without a row: " << table[i].section << " / " << table[i].label;
    }
}

// One line per panel row with everything the panel draws from it, its tooltip included.
std::string Escaped(std::string_view text) {
    // Line breaks and bars separate the records and their fields, so inside a text they are
    // written as two characters: "a|b" becomes "a\|b". A tooltip of two lines therefore still
    // takes one line of the record.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

// Joins the fields of each row with bars in a fixed order. The recorded file depends on that order
// and on the numeric values of the enums, so reordering either changes the expected text.
std::string DescribeRows() {
    std::string out;
    std::vector<std::string> sections;
    char number[64];
    // Nine significant digits tell any two floats apart; 0.1f prints as 0.100000001. The result is
    // a copy because one expression calls this several times and the buffer is shared.
    auto num = [&](double v) {
        std::snprintf(number, sizeof number, "%.9g", v);
        return std::string(number);
    };
    for (const PanelRow& row : SettingsPanelRows()) {
        // Taken before the push below, so a section's own row is described under the section
        // around it, or under "" at the top level.
        const std::string section = sections.empty() ? "" : sections.back();
        out += std::to_string(static_cast<int>(row.kind)) + "|" + Escaped(row.label) + "|" + (row.key ? row.key : "-") +
               "|" + num(row.min) + "|" + num(row.max) + "|" + (row.format ? row.format : "-") + "|" +
               std::to_string(static_cast<int>(row.value_format)) + "|" + num(row.torque_nm) + "|" +
               std::to_string(static_cast<int>(row.readout)) + "|" + (row.visible ? "when" : "always") + "|";
        for (int i = 0; i < row.item_count; ++i) out += std::string(row.items[i]) + ";";
        out += "|" + num(row.colour[0]) + "," + num(row.colour[1]) + "," + num(row.colour[2]) + "," +
               num(row.colour[3]) + "|" + std::to_string(static_cast<int>(row.custom)) + "|" +
               std::to_string(static_cast<int>(row.action)) + "|" + Escaped(RowTooltip(row, section)) + "\n";
        if (IsSectionStart(row.kind)) sections.push_back(row.label);
        // A surplus End is ignored here; the balance of sections is asserted in the test above.
        if (row.kind == RowKind::End && !sections.empty()) sections.pop_back();
    }
    return out;
}

// On a mismatch the actual text goes to the build directory, where it can be compared with the
// record line by line.
TEST(SettingsRowTable, EveryRowAndTooltipAsRecorded) {
    const std::string expected = ReadTextFile(std::filesystem::path(RIMTOR_SOURCE_DIR) /
                                              "tests/data/settings_panel_rows.txt");
    const std::string actual = DescribeRows();
    if (actual != expected) {
        std::ofstream(std::filesystem::path(RIMTOR_BINARY_DIR) / "settings_panel_rows.txt") << actual;
        ADD_FAILURE() << "rows differ; written to the build directory as settings_panel_rows.txt";
    }
}

// The tooltip the panel shows for the row with this label in this section.
std::string_view PanelTooltip(std::string_view section, std::string_view label) {
    std::vector<std::string_view> sections;
    for (const PanelRow& row : SettingsPanelRows()) {
        if (IsSectionStart(row.kind)) {
            sections.push_back(row.label);
        } else if (row.kind == RowKind::End) {
            // Relies on every End having an open section.
            sections.pop_back();
        } else if (!sections.empty() && sections.back() == section && label == row.label) {
            return RowTooltip(row, section);
        }
    }
    return {};
}

// "  Gain" appears in both kick sections with different texts, so a lookup by label alone would
// give one of them the wrong tooltip.
TEST(TooltipTexts, SharedLabelsHaveOneTextPerSectionWithLineBreaks) {
    EXPECT_EQ(PanelTooltip("Unloaded Yaw Kick (Braking)", "  Gain"),
              "Strength of the kick when the rear axle is unloaded (braking/lift-off).");
    EXPECT_EQ(PanelTooltip("Power Yaw Kick (Acceleration)", "  Gain"),
              "Strength of the kick when losing traction under throttle.");
    EXPECT_EQ(PanelTooltip("Soft Lock", "Enable Soft Lock"),
              "Provides resistance when the steering wheel reaches\nthe car's maximum steering range.");
    EXPECT_NE(PanelTooltip("Grip & Slip Angle Estimation", "Enable Slope Detection").find("\xE2\x80\xA2 Grip is"),
              std::string_view::npos)
        << "bullets kept as U+2022";
    EXPECT_EQ(PanelTooltip("General FFB", "No Such Row"), "");
}

// A range above 50 steps by 0.5, one below 1 by 0.001 and the rest by 0.01. From 10 to 2000 the
// range is 1990, hence 0.5.
TEST(SliderStep, FollowsTheRange) {
    EXPECT_FLOAT_EQ(SliderStep(0, 2), 0.01f);
    EXPECT_FLOAT_EQ(SliderStep(10, 2000), 0.5f);
    EXPECT_FLOAT_EQ(SliderStep(0, 0.2f), 0.001f);
    EXPECT_FLOAT_EQ(SliderStep(1, 50), 0.01f);  // a range of exactly 49
    EXPECT_FLOAT_EQ(SliderStep(0, 50), 0.01f);  // 50 is not above 50
    EXPECT_FLOAT_EQ(SliderStep(-1, 0), 0.01f);  // 1 is not below 1
}

TEST(PlotBuffer, NewestAtTheEndAndUnwrittenSlotsCountAsZero) {
    PlotBuffer b;
    EXPECT_EQ(b.Newest(), 0.0f);
    for (int i = 1; i <= 10; ++i) b.Push(static_cast<float>(i));
    EXPECT_EQ(b.Newest(), 10.0f);
    float lo = 0, hi = 0;
    b.MinMax(lo, hi);
    EXPECT_EQ(lo, 0.0f) << "a positive-only value shows 0 until the buffer wraps";
    EXPECT_EQ(hi, 10.0f);

    // kSize further pushes overwrite every slot, so the zeros and the values 1 to 10 are gone and
    // only 5, 6 and 7 remain.
    for (int i = 0; i < PlotBuffer::kSize; ++i) b.Push(5.0f + static_cast<float>(i % 3));
    b.MinMax(lo, hi);
    EXPECT_EQ(lo, 5.0f);
    EXPECT_EQ(hi, 7.0f);
    // Plotting from the offset reads oldest to newest.
    EXPECT_EQ(b.Data()[(b.Offset() + PlotBuffer::kSize - 1) % PlotBuffer::kSize], b.Newest());
}

TEST(PlotStatsLabel, ShortensToFitThePlot) {
    // Seven pixels per character makes the fit predictable: the full text has 31 characters and
    // needs 217, the short form has 22 and needs 154.
    auto width = [](const std::string& t) { return static_cast<float>(t.size()) * 7.0f; };
    const std::string full = PlotStatsLabel(1.5f, -2.0f, 3.0f, 1000.0f, width);
    EXPECT_EQ(full, "Cur:1.5000 Min:-2.000 Max:3.000");
    const float fullW = width(full);
    EXPECT_EQ(PlotStatsLabel(1.5f, -2.0f, 3.0f, fullW, width), full) << "exactly fitting is kept";
    EXPECT_EQ(PlotStatsLabel(1.5f, -2.0f, 3.0f, fullW - 1, width), "1.5000 [-2.000, 3.000]");
    // Not even this last form fits, as its 11 characters need 77 pixels, but it is returned all
    // the same.
    EXPECT_EQ(PlotStatsLabel(1.5f, -2.0f, 3.0f, 20.0f, width), "Val: 1.5000");
}

TEST(GraphData, FeedPushesInOrderAndTheLastSnapshotSetsTheLatestValues) {
    GraphData g;
    std::vector<FFBSnapshot> batch(3);
    for (int i = 0; i < 3; ++i) {
        batch[i].total = 0.1f * static_cast<float>(i + 1);
        batch[i].velocity_z = 10.0f * static_cast<float>(i + 1);
        batch[i].steering_angle_deg = 45.0f * static_cast<float>(i);
        batch[i].steering_range_deg = 540.0f;
    }
    // Only the middle snapshot is marked invalid, which shows that the flag is not accumulated
    // over a batch.
    batch[1].dt_invalid = 1;
    g.Feed(batch);
    EXPECT_FLOAT_EQ(g[kGTotal].Newest(), 0.3f);
    EXPECT_FLOAT_EQ(g[kGVelocityZ].Newest(), 30.0f);
    // The second snapshot's total sits in slot 1, so the batch was pushed in order.
    EXPECT_FLOAT_EQ(g[kGTotal].Data()[1], 0.2f);
    EXPECT_FLOAT_EQ(g.steering_angle_deg, 90.0f);
    EXPECT_FLOAT_EQ(g.steering_range_deg, 540.0f);
    EXPECT_FALSE(g.dt_invalid) << "the last snapshot decides";

    batch[2].dt_invalid = 1;
    g.Feed(batch);
    EXPECT_TRUE(g.dt_invalid);
    g.Feed({});
    EXPECT_TRUE(g.dt_invalid) << "an empty batch keeps the latest values";
    // Two batches of three make six pushes, and the empty one adds none.
    EXPECT_EQ(g[kGTotal].Offset(), 6);

    // Every channel reads its own snapshot field.
    FFBSnapshot probe;
    // The distance from the start of the snapshot, in floats, identifies a field. Two channels
    // reading the same field collapse into one set entry, and the count falls short.
    float* base = reinterpret_cast<float*>(&probe);
    std::set<std::ptrdiff_t> fields;
    for (int c = 0; c < kGraphChannelCount; ++c) {
        fields.insert(&(probe.*GraphChannelField(static_cast<GraphChannel>(c))) - base);
    }
    EXPECT_EQ(fields.size(), static_cast<std::size_t>(kGraphChannelCount));
}

TEST(SampleRateWarning, JudgesMovingChannelsAgainstTheirLimits) {
    const LoopRates fine{1000, 400, 100, 1000, 100, 400};
    struct Case {
        const char* what;
        LoopRates rates;
        int torque_source;
        bool connected;
        bool warn;
    };
    // Copies the passing rates and changes only what the case names, so a warning can be traced to
    // that channel.
    auto with = [&](auto change) {
        LoopRates r = fine;
        change(r);
        return r;
    };
    // Rates of exactly 0 and 1 count as not moving and raise nothing. The game torque is judged
    // only when torque_source is 1, and a low loop rate stays silent without a connection or
    // telemetry.
    const Case cases[] = {
        {"all fine", fine, 0, true, false},
        {"shaft torque 60 Hz, shaft selected", with([](LoopRates& r) { r.shaft_torque = 60; }), 0, true, true},
        {"game torque 60 Hz, shaft selected", with([](LoopRates& r) { r.game_torque = 60; }), 0, true, false},
        {"game torque 60 Hz, game selected", with([](LoopRates& r) { r.game_torque = 60; }), 1, true, true},
        {"loop 949 Hz", with([](LoopRates& r) { r.loop = 949; }), 0, true, true},
        {"loop 950 Hz", with([](LoopRates& r) { r.loop = 950; }), 0, true, false},
        {"physics at exactly 0", with([](LoopRates& r) { r.physics = 0; }), 0, true, false},
        {"physics at exactly 1", with([](LoopRates& r) { r.physics = 1; }), 0, true, false},
        {"low loop, not connected", with([](LoopRates& r) { r.loop = 500; }), 0, false, false},
        {"low loop, no telemetry", with([](LoopRates& r) {
             r.loop = 500;
             r.telemetry = 0;
         }),
         0, true, false},
        {"telemetry 80 Hz", with([](LoopRates& r) { r.telemetry = 80; }), 0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SampleRateWarning(c.rates, c.torque_source, c.connected), c.warn) << c.what;
    }
    EXPECT_STREQ(SessionTypeName(13), "Race");
    EXPECT_STREQ(SessionTypeName(14), "Unknown");
    EXPECT_STREQ(PlayerControlName(-1), "Nobody");
    EXPECT_STREQ(PlayerControlName(4), "Unknown");
}

TEST(WindowGeometry, StartPositionAndMinimumSize) {
    const WindowRect work{0, 0, 1920, 1040};
    struct Case {
        int x, y, ex, ey;
    };
    // The bottom-right limits are 1920 - 100 = 1820 and 1040 - 100 = 940. One coordinate out of
    // range resets both: (50, 941) starts at (100, 100), not at (50, 100).
    const Case cases[] = {
        {-5000, -5000, 100, 100},                          // off every monitor
        {-100, -100, -100, -100},                          // up to 100 px beyond the top-left edge is kept
        {-101, 50, 100, 100},     {1820, 940, 1820, 940},  // 100 px inside the bottom-right edge
        {1821, 50, 100, 100},     {50, 941, 100, 100},    {300, 200, 300, 200},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        StartPosition(work, c.x, c.y, x, y);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
    }
    // Each side is raised on its own to at least 400 by 600, and larger sizes stay as they are.
    int w = 300, h = 500;
    ClampToMinimumSize(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 600);
    w = 1400;
    h = 601;
    ClampToMinimumSize(w, h);
    EXPECT_EQ(w, 1400);
    EXPECT_EQ(h, 601);
}

}  // namespace

namespace {

std::vector<FFBSnapshot> Outputs(std::initializer_list<float> totals) {
    std::vector<FFBSnapshot> batch;
    for (float t : totals) {
        FFBSnapshot s;
        s.total = t;
        // The magnitude decides, so -1.2 clips as 1.3 does. A NaN compares false and gets 0.
        s.clipping = std::fabs(t) > 0.99f ? 1.0f : 0.0f;
        batch.push_back(s);
    }
    return batch;
}

TEST(ClipMeter, ShareAndPeakOverTheLastSecondsOnly) {
    constexpr int64_t kSec = 1000000000LL;
    ClipMeter meter;
    EXPECT_EQ(meter.Read(0).samples, 0u);
    meter.Add(0, Outputs({1.3f, -1.2f, 0.5f, 0.5f}));  // an old burst of clipping
    meter.Add(1 * kSec, Outputs({0.5f, -0.6f, NAN}));  // a non-number is no output
    ClipReading r = meter.Read(1 * kSec);
    // Four samples plus two, with the NaN left out. Two of the six clip, and a share of a third is
    // well inside Red.
    EXPECT_EQ(r.samples, 6u);
    EXPECT_DOUBLE_EQ(r.share, 2.0 / 6.0);
    EXPECT_FLOAT_EQ(r.peak, 1.3f);
    EXPECT_EQ(r.level, ClipLevel::Red);

    // Four seconds on the burst has left the window: the reading is of the recent frames alone.
    meter.Add(4 * kSec, Outputs({0.9f}));
    r = meter.Read(4 * kSec);
    // The batch from 1 s is three seconds old and still counts: 0.5, -0.6 and 0.9 make three
    // samples.
    EXPECT_EQ(r.samples, 3u);
    EXPECT_DOUBLE_EQ(r.share, 0.0);
    EXPECT_FLOAT_EQ(r.peak, 0.9f);
    EXPECT_EQ(r.level, ClipLevel::Green);
}

// Amber includes both of its ends, 0.01 and 0.05; Red begins above 0.05.
TEST(ClipMeter, Levels) {
    const std::pair<double, ClipLevel> cases[] = {
        {0.0, ClipLevel::Green},  {0.0099, ClipLevel::Green}, {0.01, ClipLevel::Amber},
        {0.05, ClipLevel::Amber}, {0.051, ClipLevel::Red},    {1.0, ClipLevel::Red},
    };
    for (const auto& [share, level] : cases) EXPECT_EQ(ClipLevelOf(share), level) << share;
}

}  // namespace
