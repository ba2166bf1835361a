// The wheel's button bindings in config.ini: their own section at the file's end, written only
// when a button is bound, read back whole; a line without a wheel, or otherwise malformed, is
// dropped with a message and the others are kept. And a marker from a button in a telemetry log
// the real logger wrote.
#include "ConfigTestSupport.h"
#include "config/ButtonBindings.h"
#include "core/ButtonHotkeys.h"
#include "fakes/FakeButtonSource.h"
#include "logging/TelemetryLogger.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>

namespace {

// Two different wheels, so that a binding which lost or mixed up its wheel shows in the
// comparisons.
const std::string kWheel = "{046DC24F-0003-0000-8C6A-1F2E3D4C5B6A}";
const std::string kOtherWheel = "{346E0002-0003-0000-0102-030405060708}";

class ButtonBindingsTest : public config_test::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Starts each test without bindings, whatever the base set-up leaves; the first test
        // relies on this when it expects no section.
        config.button_bindings.ClearAll();
    }
};

TEST_F(ButtonBindingsTest, BindingsSurviveASaveAndALoadAndTheSectionIsOnlyWrittenWhenAny) {
    EngineSettings settings;
    ASSERT_TRUE(config.Save(settings));
    EXPECT_EQ(config_test::ReadFile("config.ini").find("[ButtonBindings]"), std::string::npos);

    ButtonBindings& b = config.button_bindings;
    // Codes are given in hex here but stand in decimal in the file: 0x2c0 is 704 and 0x121 is 289.
    b.Bind(ButtonAction::MasterGainUp, {kWheel, 0x2c0});
    b.Bind(ButtonAction::Marker, {kOtherWheel, 5});
    b.Bind(ButtonAction::ToggleLog, {kWheel, 0x121});
    ASSERT_TRUE(config.Save(settings));
    const std::string text = config_test::ReadFile("config.ini");
    const size_t section = text.find("\n[ButtonBindings]\n");
    ASSERT_NE(section, std::string::npos);
    // At the end, after every other section, so an older version reads the file as before.
    EXPECT_EQ(text.substr(section), "\n[ButtonBindings]\nmaster_gain_up=" + kWheel + ",704\nmarker=" + kOtherWheel +
                                        ",5\ntoggle_log=" + kWheel + ",289\n");

    // Emptied first, so what is found after the load can only have come from the file.
    b.ClearAll();
    config.Load(settings);
    ASSERT_TRUE(b.Get(ButtonAction::MasterGainUp).has_value());
    EXPECT_EQ(b.Get(ButtonAction::MasterGainUp)->wheel, kWheel);
    EXPECT_EQ(b.Get(ButtonAction::MasterGainUp)->code, 0x2c0u);
    ASSERT_TRUE(b.Get(ButtonAction::Marker).has_value());
    EXPECT_EQ(b.Get(ButtonAction::Marker)->wheel, kOtherWheel);
    EXPECT_FALSE(b.Get(ButtonAction::NextPreset).has_value());
    // Saving what was just loaded must give the same text byte for byte, or the file would drift
    // with each run.
    ASSERT_TRUE(config.Save(settings));
    EXPECT_EQ(config_test::ReadFile("config.ini"), text);

    // Binding a button again moves it: one press never does two things.
    b.Bind(ButtonAction::NextPreset, {kWheel, 0x2c0});
    // The pair of wheel and code is what must be unique: taking 0x2c0 for the next preset leaves
    // the master gain action with no button.
    EXPECT_FALSE(b.Get(ButtonAction::MasterGainUp).has_value());
    EXPECT_TRUE(b.Get(ButtonAction::NextPreset).has_value());
}

TEST_F(ButtonBindingsTest, BadLinesAreDroppedWithTheirReasonAndTheOthersKept) {
    struct Bad {
        std::string line;
        const char* reason;
    };
    // The third GUID is one digit short, and 70000 is a number but still no valid code. The last
    // line is well formed and fails only because marker already holds button 3 of that wheel: the
    // earlier line wins.
    const Bad bad[] = {
        {"next_preset=,7", "no wheel GUID"},
        {"next_preset=7", "no wheel GUID"},
        {"previous_preset={046DC24F-0003-0000-8C6A-1F2E3D4C5B6}," + std::string("7"), "no wheel GUID"},
        {"master_gain_down=" + kWheel + ",", "no button code"},
        {"master_gain_down=" + kWheel + ",x3", "no button code"},
        {"master_gain_down=" + kWheel + ",70000", "no button code"},
        {"launch_rocket=" + kWheel + ",3", "unknown action"},
        {"just some words", "no action=wheel,button"},
        {"toggle_log=" + kWheel + ",3", "the button is bound to marker already"},
    };
    // The bad lines stand between two good ones, with another section behind them. If one of them
    // ended the reading, master_gain_up or the static load would be missing below; marker has to
    // come first for the duplicate case.
    std::string file = "gain=0.5\n[ButtonBindings]\nmarker=" + kWheel + ",3\n";
    for (const Bad& b : bad) file += b.line + "\n";
    file += "master_gain_up=" + kWheel + ",4\n[StaticLoads]\ncar=4000\n";
    LoadText(file);

    const ButtonBindings& b = config.button_bindings;
    ASSERT_TRUE(b.Get(ButtonAction::Marker).has_value());
    EXPECT_EQ(b.Get(ButtonAction::Marker)->code, 3u);
    ASSERT_TRUE(b.Get(ButtonAction::MasterGainUp).has_value());
    EXPECT_EQ(b.Get(ButtonAction::MasterGainUp)->code, 4u);
    // Each of these actions appears only in bad lines, so a value here means that part of a
    // dropped line was kept.
    for (ButtonAction a : {ButtonAction::NextPreset, ButtonAction::PreviousPreset, ButtonAction::MasterGainDown,
                           ButtonAction::ToggleLog})
        EXPECT_FALSE(b.Get(a).has_value()) << ButtonActionKey(a);
    const std::string log = Messages();
    for (const Bad& bl : bad)
        EXPECT_NE(log.find(std::string("[Config] Dropped line of [ButtonBindings] (") + bl.reason +
                           "; expected <action>={wheel GUID},<button>): " + bl.line),
                  std::string::npos)
            << bl.line;
    // The sections after it are read as ever.
    double load = 0;
    EXPECT_TRUE(config.GetStaticLoad("car", load));
    EXPECT_FLOAT_EQ(engine.Settings().gain, 0.5f);
}

// Reads four bytes, lowest first: 10 01 00 00 in hex gives 0x110, or 272. The bytes are taken as
// unsigned so that values from 0x80 up are not sign-extended. The caller makes sure that four
// bytes are there.
uint32_t U32(const std::string& s, size_t pos) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + pos);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Binary mode keeps compressed bytes from being altered by line-end translation. A file that
// cannot be opened gives an empty string, which FramesOf turns into no frames.
std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The frames of a telemetry log file: its header, then LZ4 blocks.
std::vector<TelemetryFrame> FramesOf(const std::string& file) {
    std::vector<TelemetryFrame> frames;
    const std::string mark = "[DATA_START]\n";
    size_t pos = file.find(mark);
    if (pos == std::string::npos) return frames;
    pos += mark.size();
    // Each block is a packed size and a plain size of four bytes each, then the packed data; fewer
    // than eight bytes left end the loop.
    while (pos + 8 <= file.size()) {
        const uint32_t packed = U32(file, pos), plain = U32(file, pos + 4);
        // A plain size that is no whole number of frames, or packed data running past the end of
        // the file, stops the reading. The subtraction cannot wrap, because the loop condition has
        // checked the eight bytes.
        if (plain % sizeof(TelemetryFrame) != 0 || packed > file.size() - pos - 8) break;
        std::vector<TelemetryFrame> block(plain / sizeof(TelemetryFrame));
        // LZ4 returns the number of bytes it wrote, or a negative number on bad data; anything but
        // the announced size ends the reading with the frames gathered so far.
        if (LZ4_decompress_safe(file.data() + pos + 8, reinterpret_cast<char*>(block.data()), int(packed),
                                int(plain)) != int(plain))
            break;
        frames.insert(frames.end(), block.begin(), block.end());
        pos += 8 + packed;
    }
    return frames;
}

TEST_F(ButtonBindingsTest, AMarkerFromAButtonIsTheMarkerOfTheNextFrameInTheLogFile) {
    const Guid wheel = StringToGuid(kWheel);
    config.button_bindings.Bind(ButtonAction::Marker, {kWheel, 5});
    auto presses = std::make_unique<FakeButtonSource>();
    // The reader takes ownership of the source below; this pointer stays usable for feeding
    // presses as long as the reader lives.
    FakeButtonSource* source = presses.get();
    ButtonReader reader(std::move(presses), ButtonReaderTiming{0, 0});
    reader.Follow(wheel);
    EngineSettings settings;
    ButtonHotkeys hotkeys(config);
    TelemetryLogger logger;

    // No log yet: the press says so, and the log started later carries no marker of it.
    source->pending = 1;
    // A press reaches the hotkeys through the reader, so Step comes before Poll, which returns how
    // many presses it handled.
    reader.Step(1);
    EXPECT_EQ(hotkeys.Poll(reader, settings, logger, 1), 1);
    EXPECT_EQ(hotkeys.State().message, ButtonName(5) + ": marker not recorded (no telemetry log running)");

    SessionInfo info;
    info.carBrand = "Brand";
    // Joining an empty name gives the folder a trailing separator.
    logger.Start(info, (root / "").string());
    ASSERT_TRUE(logger.IsLogging());
    TelemetryFrame frame;
    for (int i = 0; i < 3; ++i) logger.PushFrame(frame);
    source->pending = 2;  // two presses before the next frame: one marked frame
    reader.Step(2);
    EXPECT_EQ(hotkeys.Poll(reader, settings, logger, 2), 2);
    EXPECT_EQ(hotkeys.State().message, ButtonName(5) + ": marker set in the telemetry log");
    // The mark belongs on the first of these three; the other two show that it is not repeated.
    for (int i = 0; i < 3; ++i) logger.PushFrame(frame);
    // The log is stopped before its file is read, so that all six frames can be expected in it.
    logger.Stop();

    const std::vector<TelemetryFrame> frames = FramesOf(ReadBinary(logger.FileName()));
    ASSERT_EQ(frames.size(), 6u);
    // Frames 0 to 2 were pushed before the presses, so index 3 is the first one after them.
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].Marker, i == 3 ? 1 : 0) << i;
}

}  // namespace
