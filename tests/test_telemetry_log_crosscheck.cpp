// The analyzer reads what the logger writes: same frame count, every column at its offset, the
// markers on the frames that carried them.
#include "config/ButtonBindings.h"
#include "config/Config.h"
#include "core/ButtonHotkeys.h"
#include "fakes/FakeButtonSource.h"
#include "io/ButtonReader.h"
#include "logging/TelemetryLogger.h"
#include "settings/EngineSettings.h"

#include "support/TextFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An absolute path, because execv does not search PATH. The tests skip themselves when nothing
// executable is there.
const char* kPython = "/usr/bin/python3";

// Runs the analyzer with an argument vector (no shell); stdout and stderr go to `outFile`.
int RunAnalyzer(const std::vector<std::string>& args, const fs::path& outFile) {
    // Returns the analyzer's exit code, or -1 when the fork fails or the child is ended by a
    // signal, so 0 means a normal, successful exit.
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Set after the fork, so only the child's environment changes and the test process keeps
        // its own.
        setenv("PYTHONPATH", (fs::path(RIMTOR_SOURCE_DIR) / "tools").c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kPython));
        std::string m = "-m", mod = "rimtor_log_analyzer.cli";
        argv.push_back(m.data());
        argv.push_back(mod.data());
        // execv wants writable char pointers, so they point into this copy, which has to stay
        // alive and unchanged until the call.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kPython, argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the buffered output the child inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty pieces between separators are kept, so "a,,b" gives three, but a trailing separator adds
// none: "a,b," gives two.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::stringstream ss(s);
    while (std::getline(ss, cur, sep)) out.push_back(cur);
    return out;
}

// Width in bytes of a column in TelemetryFrame, by its name. Any name not listed counts as a
// 4-byte float, so a new column of another width must be added here or the offsets after it shift.
size_t ColumnSize(const std::string& name) {
    if (name == "Time" || name == "DeltaTime") return 8;
    if (name == "Clipping" || name == "WarnBits" || name == "Marker") return 1;
    return 4;
}

// Distinct, exactly representable values per frame and column.
TelemetryFrame Frame(int i) {
    TelemetryFrame f;
    f.Time = 250.0 + i * 0.0025;
    f.DeltaTime = 0.0025 + i * 1e-9;
    auto* p = reinterpret_cast<unsigned char*>(&f);
    // Relies on the frame's layout: two doubles in the first 16 bytes, then floats up to byte 532.
    // For frame 1, offset 16 gives (1000 + 16) * 0.5 = 508 and offset 20 gives 1020 * -0.125 =
    // -127.5, so neighbouring columns differ in sign as well as size.
    for (size_t off = 16; off < 532; off += 4) {
        float v = (float(i) * 1000.0f + float(off)) * ((off / 4) % 2 ? -0.125f : 0.5f);
        std::memcpy(p + off, &v, 4);
    }
    // Assigned after the byte fill, which would otherwise overwrite it. It cycles through 0, 0.4
    // and 0.8, with Clipping set on the 0.8 frames.
    f.FFBTotal = float(i % 3) * 0.4f;
    f.Clipping = i % 3 == 2;
    f.WarnBits = uint8_t(i % 8);
    return f;
}

}  // namespace

TEST(TelemetryLogCrossCheck, AnalyzerDecodesFramesColumnsAndMarkers) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << "no " << kPython;
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    const fs::path dir = fs::temp_directory_path() / ("rimtor_xcheck_" + std::to_string(getpid()));
    fs::remove_all(dir);

    SessionInfo info;
    info.driver = "Auto";
    info.carBrand = "Brand";
    info.carClass = "GTE";
    info.track = "Ring";
    info.appVersion = "0.7.197";
    TelemetryLogger logger;
    logger.Start(info, dir.string());
    ASSERT_TRUE(logger.IsLogging());
    std::vector<TelemetryFrame> sent;
    const int total = 530;
    for (int i = 0; i < total; ++i) {
        // The request comes before the push, because the logger puts the marker on the next frame
        // it is given.
        if (i == 0 || i == 333) logger.RequestMarker();
        sent.push_back(Frame(i));
        // Only the expected copy is marked by hand. The frame pushed below is built afresh without
        // it, so a marker in the file must come from the logger.
        sent.back().Marker = (i == 0 || i == 333);
        logger.PushFrame(Frame(i));
    }
    // The log is read only after Stop, when all the pushed frames must be in the file.
    logger.Stop();
    ASSERT_EQ(logger.FrameCount(), size_t(total));
    const std::string log = logger.FileName();

    const fs::path csv = dir / "out.csv", out = dir / "out.txt";
    ASSERT_EQ(RunAnalyzer({"export-csv", log, csv.string()}, out), 0) << ReadBinaryFile(out);

    std::vector<std::string> rows;
    // Lines starting with # are not table rows; what remains is the header and one row per frame.
    for (auto& line : Split(ReadBinaryFile(csv), '\n'))
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    ASSERT_EQ(rows.size(), size_t(total) + 1);
    const std::vector<std::string> names = Split(rows[0], ',');
    ASSERT_EQ(rows[0], TelemetryFieldList());

    for (int i = 0; i < total; ++i) {
        const std::vector<std::string> cells = Split(rows[i + 1], ',');
        ASSERT_EQ(cells.size(), names.size()) << "row " << i;
        // Walks the sent frame byte by byte in header order, so the column list must follow the
        // struct's member order without gaps.
        const auto* p = reinterpret_cast<const unsigned char*>(&sent[i]);
        size_t off = 0;
        for (size_t c = 0; c < names.size(); ++c) {
            const size_t sz = ColumnSize(names[c]);
            if (sz == 8) {
                double v;
                std::memcpy(&v, p + off, 8);
                // Compared exactly, so the CSV must print enough digits for each number to read
                // back as the same value.
                EXPECT_EQ(std::strtod(cells[c].c_str(), nullptr), v) << names[c] << " row " << i;
            } else if (sz == 4) {
                float v;
                std::memcpy(&v, p + off, 4);
                EXPECT_EQ(std::strtof(cells[c].c_str(), nullptr), v) << names[c] << " row " << i;
            } else {
                EXPECT_EQ(std::atoi(cells[c].c_str()), int(p[off])) << names[c] << " row " << i;
            }
            off += sz;
        }
        // The column widths must add up to the whole struct; a forgotten column, a wrong width or
        // padding would show here.
        ASSERT_EQ(off, sizeof(TelemetryFrame));
    }

    ASSERT_EQ(RunAnalyzer({"info", log}, out), 0) << ReadBinaryFile(out);
    const std::string text = ReadBinaryFile(out);
    // The newline is part of the search, so a longer number such as 5300 does not match.
    EXPECT_NE(text.find("Frames: " + std::to_string(total) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Markers: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Car Brand: Brand\n"), std::string::npos) << text;
    fs::remove_all(dir);
}

// Markers as the window sets them, on the very first and the very last frame of a log: the
// analyzer's info and report list each with its time since the log's start and its game time.
TEST(TelemetryLogCrossCheck, AnalyzerListsMarkersOnFirstAndLastFrame) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << "no " << kPython;
    const fs::path dir = fs::temp_directory_path() / ("rimtor_xmark_" + std::to_string(getpid()));
    fs::remove_all(dir);

    SessionInfo info;
    info.carBrand = "Brand";
    info.appVersion = "0.7.197";
    TelemetryLogger logger;
    logger.Start(info, dir.string());
    ASSERT_TRUE(logger.IsLogging());
    const int total = 801;  // the last at 2 s
    for (int i = 0; i < total; ++i) {
        // Frame 800 is the last one pushed, so its request is followed by just one frame before
        // Stop.
        if (i == 0 || i == total - 1) logger.RequestMarker();
        logger.PushFrame(Frame(i));
    }
    logger.Stop();
    const std::string log = logger.FileName();

    // Time into the log is game time less that of the first frame: 252.000 - 250.000 = 2.000 s for
    // frame 800.
    const std::string listed =
        "Markers: 2\n"
        "  #1  0.000 s into the log, game time 250.000 s (frame 0)\n"
        "  #2  2.000 s into the log, game time 252.000 s (frame 800)\n";
    const fs::path out = dir / "out.txt";
    ASSERT_EQ(RunAnalyzer({"info", log}, out), 0) << ReadBinaryFile(out);
    EXPECT_NE(ReadBinaryFile(out).find(listed), std::string::npos) << ReadBinaryFile(out);

    ASSERT_EQ(RunAnalyzer({"report", log, "--output-dir", (dir / "report").string()}, out), 0) << ReadBinaryFile(out);
    EXPECT_NE(ReadBinaryFile(out).find(listed), std::string::npos) << ReadBinaryFile(out);
    // The report page is named after the log file, without its extension, inside the given output
    // directory.
    const fs::path page = dir / "report" / (fs::path(log).stem().string() + "_report.html");
    const std::string html = ReadBinaryFile(page);
    EXPECT_NE(html.find("<td>2</td><td>2.000 s</td><td>252.000 s</td><td>800</td>"), std::string::npos) << page;
    fs::remove_all(dir);
}

// The whole road of a marker from the rim: a bound wheel button, the hotkeys, the real logger's
// file, and the analyzer's list with the frame's time.
TEST(TelemetryLogCrossCheck, AMarkerFromAWheelButtonIsListedByTheAnalyzer) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << "no " << kPython;
    const fs::path dir = fs::temp_directory_path() / ("rimtor_xbutton_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // The same text names the device in the binding and, converted to a GUID, the one the reader
    // follows; the two must agree for the press to count.
    const std::string wheelText = "{046DC24F-0003-0000-8C6A-1F2E3D4C5B6A}";
    Config config;
    config.button_bindings.Bind(ButtonAction::Marker, {wheelText, 5});
    auto button = std::make_unique<FakeButtonSource>();
    // The reader takes ownership of the source below; this plain pointer lets the test press the
    // button and is valid only while the reader holds it.
    FakeButtonSource* press = button.get();
    ButtonReader reader(std::move(button), ButtonReaderTiming{0, 0});
    reader.Follow(StringToGuid(wheelText));
    EngineSettings settings;
    ButtonHotkeys hotkeys(config);

    SessionInfo info;
    info.carBrand = "Brand";
    info.appVersion = "0.7.197";
    TelemetryLogger logger;
    logger.Start(info, dir.string());
    ASSERT_TRUE(logger.IsLogging());
    for (int i = 0; i < 400; ++i) {
        if (i == 240) {  // 0.6 s into the log
            press->pending = 1;
            // The order matters: the reader has to take in the press before the hotkeys poll it,
            // and the poll has to request the marker before frame 240 is pushed.
            reader.Step(i);
            ASSERT_EQ(hotkeys.Poll(reader, settings, logger, i), 1);
        }
        logger.PushFrame(Frame(i));
    }
    logger.Stop();

    const fs::path out = dir / "out.txt";
    ASSERT_EQ(RunAnalyzer({"report", logger.FileName(), "--output-dir", (dir / "report").string()}, out), 0)
        << ReadBinaryFile(out);
    // 240 * 0.0025 = 0.6 s. The count of 1 also shows that the single press did not mark any of
    // the later frames.
    EXPECT_NE(ReadBinaryFile(out).find("Markers: 1\n  #1  0.600 s into the log, game time 250.600 s (frame 240)\n"),
              std::string::npos)
        << ReadBinaryFile(out);
    fs::remove_all(dir);
}
