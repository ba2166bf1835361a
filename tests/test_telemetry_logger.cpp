/*
 * Checks the telemetry log from three sides: the file name and text header built from the session
 * data, the compressed block format, and the logger with its writer thread. The logger tests push
 * frames whose content tells their index, stop the logger or wait for its writer, and then read
 * the file back. Reading back goes through a small decoder written here, so a log is judged by its
 * bytes as well as by the logger's own counters. A file or counter may only be compared once the
 * writer is known to have finished with the frames concerned.
 */
#include "logging/TelemetryBlock.h"
#include "logging/TelemetryLogger.h"

#include "support/TextFiles.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds the number byte by byte with the lowest byte first, so neither alignment nor the byte
// order of the machine matters. The bytes 45 06 00 00 give 0x645 = 1605, the size of three frames.
// Going through unsigned char keeps bytes above 0x7F from turning negative. The caller must make
// sure that four bytes are left at pos.
uint32_t U32(const std::string& s, size_t pos) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + pos);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The result of reading one log back. The counts in blockFrames add up to the size of frames.
// After damage both hold just the blocks before it, so a test should look at clean first.
struct DecodedLog {
    std::string header;                 // up to and including "[DATA_START]\n"
    std::vector<uint32_t> blockFrames;  // frames per block
    std::vector<TelemetryFrame> frames;
    // Counts all bytes behind the header, the 8-byte block heads included, which makes it
    // comparable with the logger's BytesWritten.
    size_t dataBytes = 0;
    bool clean = true;  // every byte after the header belongs to a complete, valid block
};

// Walks the blocks from the end of the header to the end of the file. A block is a compressed
// size, an uncompressed size, both 32 bits wide, and then the LZ4 data. The first block that does
// not add up ends the walk, since the start of the next one depends on the size of this one.
DecodedLog Decode(const std::string& file) {
    DecodedLog d;
    const std::string mark = "[DATA_START]\n";
    size_t end = file.find(mark);
    // Without the mark there is no telling where data begins, so the header stays empty and
    // nothing is decoded.
    if (end == std::string::npos) {
        d.clean = false;
        return d;
    }
    size_t pos = end + mark.size();
    d.header = file.substr(0, pos);
    d.dataBytes = file.size() - pos;
    while (pos < file.size()) {
        // This test has to come before the two sizes are read, because U32 does not check its
        // range.
        if (file.size() - pos < 8) {
            d.clean = false;
            break;
        }
        uint32_t c = U32(file, pos), u = U32(file, pos + 4);
        // At least 8 bytes are left here, so the subtraction cannot wrap below zero, while adding
        // c to pos could exceed what is meant on huge values. The remainder test guarantees that
        // the output vector is exactly u bytes long, which is the capacity given to LZ4.
        if (u % sizeof(TelemetryFrame) != 0 || c > file.size() - pos - 8) {
            d.clean = false;
            break;
        }
        std::vector<TelemetryFrame> out(u / sizeof(TelemetryFrame));
        int got = LZ4_decompress_safe(file.data() + pos + 8, reinterpret_cast<char*>(out.data()), int(c), int(u));
        // LZ4 returns the number of bytes it produced, or a negative number for malformed input.
        // Comparing with u catches both an error and a block that unpacks to fewer bytes than it
        // announced.
        if (got != int(u)) {
            d.clean = false;
            break;
        }
        d.blockFrames.push_back(u / sizeof(TelemetryFrame));
        d.frames.insert(d.frames.end(), out.begin(), out.end());
        pos += 8 + c;
    }
    return d;
}

// Every column carries a value that identifies the frame and the column, so a frame written at
// the wrong place or with a shifted column shows up.
TelemetryFrame NumberedFrame(int i) {
    TelemetryFrame f;
    f.Time = 100.0 + i * 0.0025;
    f.DeltaTime = 0.0025;
    auto* p = reinterpret_cast<unsigned char*>(&f);
    // The two time fields take the first 16 bytes. From there to byte 532 lie (532 - 16) / 4 = 129
    // four-byte columns, followed by three single bytes, 535 in all. The column at offset 20 of
    // frame 3 holds 3.02, for instance. Writing through memcpy avoids any demand on the alignment
    // of the columns.
    for (size_t off = 16; off < 532; off += 4) {
        float v = float(i) + float(off) / 1000.0f;
        std::memcpy(p + off, &v, 4);
    }
    f.Clipping = uint8_t(i % 2);
    f.WarnBits = uint8_t(i % 8);
    // The frame goes in unmarked, since marking is the logger's work and the tests check where it
    // does so.
    f.Marker = 0;
    return f;
}

// A session whose texts exercise both outputs: the brand contains a slash and a colon, which the
// file name must replace and the header must keep. The settings include one switch that is on and
// one that is off, so both words appear in the header.
SessionInfo Info() {
    SessionInfo s;
    s.driver = "Auto";
    s.vehicle = "Testcar #7";
    s.carClass = "LMP2 Unrestricted";
    s.carBrand = "Brand/Co:X";
    s.track = "Circuit de la Sarthe";
    s.appVersion = "0.7.197";
    FfbSettings& f = s.settings;
    f.gain = 1.0f;
    f.understeer = 1.666f;
    f.sop = 0.15f;
    f.slope_detection_enabled = true;
    f.torque_passthrough = false;
    // Zeros print as "0" in the default float format.
    f.optimal_slip_angle = 0.0f;
    f.optimal_slip_ratio = 0.0f;
    f.slope_sensitivity = 0.0f;
    f.slope_min_threshold = 0.0f;
    f.slope_alpha_threshold = 0.0f;
    f.slope_decay_rate = 0.0f;
    return s;
}

// Gives each test a directory of its own. The process id and the test name in the path keep tests
// that run side by side in separate processes apart.
class TelemetryLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rimtor_tlog_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a killed run with the same process id may have left. The directory is not
        // created again, so Start has to make it, and a test that wants to put a file there first
        // must create it itself.
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

// Characters are replaced one for one and runs are not merged: the five signs after the z in the
// track become five underscores. Spaces are replaced as well, as in the class name.
TEST(TelemetryLogName, DirectoryJoinAndUnsafeCharactersReplaced) {
    SessionInfo s;
    s.carBrand = "A/B:C";
    s.carClass = "LMP2 Unrestricted";
    s.track = "x\\y*z?\"<>|";
    const std::string stamp = "2026-05-01_18-30-05";
    const std::string base = "rimtor_log_2026-05-01_18-30-05_A_B_C_LMP2_Unrestricted_x_y_z_____.bin";
    // The directory is joined as given, without replacing anything in it, so the drive colon and
    // the backslashes stay. A slash is added only where the directory is not empty and does not
    // already end in a separator of either kind.
    struct Case {
        const char* dir;
        std::string expected;
    } cases[] = {
        {"", base},
        {"logs", "logs/" + base},
        {"logs/", "logs/" + base},
        {"C:\\logs\\", "C:\\logs\\" + base},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildTelemetryLogName(s, c.dir, stamp), c.expected) << "dir=" << c.dir;
}

// Pins the header line by line, because readers of the log depend on order and wording. Floats
// come out with six significant digits at most, which is why 1234567 is expected as 1.23457e+06
// and 1.0 as plain 1.
TEST(TelemetryLogHeader, LinesInOrderWithDefaultFloatFormatting) {
    SessionInfo s = Info();
    s.settings.lateral_load_effect = 2.5f;
    s.settings.long_load_effect = 0.0f;
    s.settings.sop_scale = 1234567.0f;
    s.settings.dynamic_normalization_enabled = true;
    s.settings.wheelbase_max_nm = 15.0f;
    s.settings.target_rim_nm = 12.5f;
    const std::string h = BuildTelemetryLogHeader(s);

    std::vector<std::string> lines;
    std::stringstream ss(h);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    // Must stop the test on a mismatch, as the checks below index lines up to 35.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(h.find('\r'), std::string::npos);
    // The last line needs its newline too, since the data begins right after it and Decode
    // searches for the mark including that newline.
    EXPECT_EQ(h.back(), '\n');

    const std::vector<std::string> expected = {"# RIMTOR Telemetry Log v1.2",
                                               "# App Version: 0.7.197",
                                               "# Compression: LZ4",
                                               "# ========================",
                                               "# Session Info",
                                               "# ========================",
                                               "# Driver: Auto",
                                               "# Vehicle: Testcar #7",
                                               "# Car Class: LMP2 Unrestricted",
                                               "# Car Brand: Brand/Co:X",
                                               "# Track: Circuit de la Sarthe",
                                               "# ========================",
                                               "# FFB Settings",
                                               "# ========================",
                                               "# Gain: 1",
                                               "# Understeer Effect: 1.666",
                                               "# SoP Effect: 0.15",
                                               "# Lateral Load Effect: 2.5",
                                               "# Long Load Effect: 0",
                                               "# SoP Scale: 1.23457e+06",
                                               "# SoP Smoothing: 0",
                                               "# Optimal Slip Angle: 0",
                                               "# Optimal Slip Ratio: 0",
                                               "# Slope Detection: Enabled",
                                               "# Slope Sensitivity: 0",
                                               "# Slope Threshold: 0",
                                               "# Slope Alpha Threshold: 0",
                                               "# Slope Decay Rate: 0",
                                               "# Torque Passthrough: Disabled",
                                               "# Dynamic Normalization: Enabled",
                                               "# Auto Load Normalization: Disabled",
                                               "# Wheelbase Max Torque: 15",
                                               "# Target Rim Torque: 12.5",
                                               "# ========================"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;

    const std::string prefix = "# Fields: ";
    ASSERT_EQ(lines[34].rfind(prefix, 0), 0u);
    const std::string fields = lines[34].substr(prefix.size());
    EXPECT_EQ(fields.rfind("Time,DeltaTime,Speed,", 0), 0u);
    EXPECT_TRUE(fields.ends_with(",PhysicsRate,Clipping,WarnBits,Marker"));
    // One more than the number of commas: 2 time columns, 129 four-byte columns and 3 single bytes
    // make 134, the same layout that NumberedFrame fills.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), ',') + 1, 134);
    EXPECT_EQ(fields.find(' '), std::string::npos);
    EXPECT_NE(fields.find(",RawLoadFL,RawLoadFR,RawLoadRL,RawLoadRR,RawSlipVelLatFL,"), std::string::npos);
    EXPECT_NE(fields.find(",FFBSoftLock,ExtrapolatedYawAccel,"), std::string::npos);
    EXPECT_EQ(lines[35], "[DATA_START]");
}

// Stopping without a frame must not append an empty block, so the file is the header and nothing
// else. BytesWritten stays at 0 because the header is not part of that count.
TEST_F(TelemetryLoggerTest, HeaderOnlyLogWhenNoFrameFollows) {
    TelemetryLogger logger;
    logger.Start(Info(), dir.string());
    ASSERT_TRUE(logger.IsLogging());
    const std::string name = logger.FileName();
    EXPECT_EQ(fs::path(name).parent_path(), dir);
    EXPECT_NE(name.find("_Brand_Co_X_LMP2_Unrestricted_Circuit_de_la_Sarthe.bin"), std::string::npos);
    logger.Stop();
    EXPECT_FALSE(logger.IsLogging());

    const std::string file = ReadBinaryFile(name);
    EXPECT_EQ(file, BuildTelemetryLogHeader(Info()));
    EXPECT_EQ(logger.FrameCount(), 0u);
    EXPECT_EQ(logger.BytesWritten(), 0u);
}

// Follows 457 frames through queue, blocks and file, and compares every byte. A marker request is
// attached to the next frame pushed, so it is made just before the push of frames 10 and 300.
TEST_F(TelemetryLoggerTest, EveryFrameWrittenInOrderWithMarkersAndFinalSmallBlock) {
    TelemetryLogger logger;
    logger.RequestMarker();  // before Start: a stale request must not mark the new log
    logger.Start(Info(), dir.string());
    ASSERT_TRUE(logger.IsLogging());

    const int total = 457;  // two wakes' worth and a remainder for the final block
    std::vector<TelemetryFrame> sent;
    for (int i = 0; i < total; ++i) {
        if (i == 10) {
            logger.RequestMarker();
            logger.RequestMarker();
        }  // two requests, one mark
        if (i == 300) logger.RequestMarker();
        TelemetryFrame f = NumberedFrame(i);
        sent.push_back(f);
        logger.PushFrame(f);
        // Let the writer take what is queued: blocks of its wakes, not one block at the end.
        for (int w = 0; i % 100 == 0 && w < 5000 && logger.FramesHandled() < size_t(i + 1); ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    logger.Stop();

    EXPECT_EQ(logger.FrameCount(), size_t(total));
    const std::string file = ReadBinaryFile(logger.FileName());
    DecodedLog d = Decode(file);
    ASSERT_TRUE(d.clean);
    EXPECT_EQ(d.dataBytes, logger.BytesWritten());
    ASSERT_EQ(d.frames.size(), size_t(total));
    ASSERT_GE(d.blockFrames.size(), 2u);
    // The wait at frame 400 ends once 401 frames are handled. That leaves 56 at most for the end,
    // so the last block has to be a small one that did not wait to fill up.
    EXPECT_LT(d.blockFrames.back(), 200u);

    for (int i = 0; i < total; ++i) {
        TelemetryFrame expect = sent[i];
        // The copies in sent were taken with Marker at 0, so the expected mark is set here.
        // Comparing raw memory is valid because the columns account for all 535 bytes and no
        // padding is left with undefined content.
        expect.Marker = (i == 10 || i == 300) ? 1 : 0;
        EXPECT_EQ(std::memcmp(&expect, &d.frames[i], sizeof(TelemetryFrame)), 0) << "frame " << i;
    }
}

// FrameCount and BytesWritten describe the latest session and stay readable after it ended. It is
// the next successful Start that resets them, not Stop.
TEST_F(TelemetryLoggerTest, CountersSurviveStopAndRestartFromZero) {
    TelemetryLogger logger;
    logger.Start(Info(), dir.string());
    for (int i = 0; i < 50; ++i) logger.PushFrame(NumberedFrame(i));
    const std::string first = logger.FileName();
    logger.Start(Info(), (dir / "elsewhere").string());  // already logging: nothing changes
    EXPECT_EQ(logger.FileName(), first);
    logger.Stop();
    logger.Stop();  // idle: nothing happens
    EXPECT_EQ(logger.FrameCount(), 50u);
    // More than 8 bytes means more than a bare block head.
    EXPECT_GT(logger.BytesWritten(), 8u);
    logger.PushFrame(NumberedFrame(99));  // not logging: ignored
    EXPECT_EQ(logger.FrameCount(), 50u);

    logger.Start(Info(), (dir / "second").string());
    EXPECT_EQ(logger.FrameCount(), 0u);
    EXPECT_EQ(logger.BytesWritten(), 0u);
    logger.PushFrame(NumberedFrame(0));
    logger.Stop();
    EXPECT_EQ(logger.FrameCount(), 1u);
    EXPECT_EQ(Decode(ReadBinaryFile(logger.FileName())).frames.size(), 1u);
    // Reading the first file again at the end shows that the second session left it alone.
    EXPECT_EQ(Decode(ReadBinaryFile(first)).frames.size(), 50u);
}

// A path below a regular file cannot be created by anyone, not even by root, so this fails
// reliably where a directory without write permission might not. A failed Start must leave an
// object on which PushFrame and Stop do nothing.
TEST_F(TelemetryLoggerTest, UnusableDirectoryLeavesLoggerIdle) {
    fs::create_directories(dir);
    std::ofstream(dir / "plainfile") << "x";
    TelemetryLogger logger;
    logger.Start(Info(), (dir / "plainfile" / "logs").string());
    EXPECT_FALSE(logger.IsLogging());
    logger.PushFrame(NumberedFrame(1));
    logger.Stop();
    EXPECT_EQ(logger.FrameCount(), 0u);
    // The next attempt, with a usable directory, works.
    logger.Start(Info(), dir.string());
    EXPECT_TRUE(logger.IsLogging());
    logger.Stop();
}

namespace {
// The clock is handed to the logger as a plain function without state, so the time lives in a
// global. It is atomic because the test changes it while the writer thread may be reading it.
std::atomic<int64_t> g_fakeNowNs{0};
TelemetryLogger::Clock::time_point FakeNow() {
    return TelemetryLogger::Clock::time_point(std::chrono::nanoseconds(g_fakeNowNs.load()));
}
}  // namespace

// Drives the time by hand instead of sleeping. The first 200 frames arrive at time 0 and stay in
// memory, the next 200 arrive at 5 seconds and push everything gathered so far out to the file.
TEST_F(TelemetryLoggerTest, WrittenBlocksReachTheDiskAfterFiveSeconds) {
    g_fakeNowNs = 0;
    TelemetryLogger logger(&FakeNow);
    logger.Start(Info(), dir.string());
    const std::string name = logger.FileName();
    const auto headerSize = BuildTelemetryLogHeader(Info()).size();
    // Until the writer is done with every frame pushed, flush decision included.
    auto waitForWriter = [&](size_t frames) {
        // Gives up after about five seconds, so a stuck writer fails the test instead of hanging
        // it.
        for (int i = 0; i < 5000 && logger.FramesHandled() < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(logger.FramesHandled(), frames);
    };

    // Identical frames compress to a few hundred bytes: they wait in the buffer and are not
    // counted, since they have not reached the file.
    for (int i = 0; i < 200; ++i) logger.PushFrame(TelemetryFrame{});
    waitForWriter(200);
    EXPECT_EQ(logger.BytesWritten(), 0u);
    // The header is already on disk at this point although no block is, so a log cut short can
    // still be identified.
    EXPECT_EQ(fs::file_size(name), headerSize);

    // The time has to move before the frames are pushed, otherwise the writer could handle them
    // all under the old time and write nothing.
    g_fakeNowNs = 5'000'000'000;  // just past the interval
    for (int i = 0; i < 200; ++i) logger.PushFrame(TelemetryFrame{});
    waitForWriter(400);
    ASSERT_GT(logger.BytesWritten(), 0u);
    EXPECT_EQ(fs::file_size(name), headerSize + logger.BytesWritten());
    // The writer may take these 200 in two batches (it can be on its way back to the queue while
    // they are pushed): the first one found the interval over and wrote out what had gathered.
    EXPECT_GE(Decode(ReadBinaryFile(name)).frames.size(), 201u);
    // Stop writes out what is still buffered, whatever the clock says, which brings the file to
    // all 400 frames.
    logger.Stop();
    EXPECT_EQ(Decode(ReadBinaryFile(name)).frames.size(), 400u);
}

// The time stamp in the name has a resolution of one second, so these four quick sessions would
// mostly get equal names. Each one must end up in a new file instead of overwriting its
// predecessor.
TEST_F(TelemetryLoggerTest, SessionsStartedWithinOneSecondGetTheirOwnFiles) {
    TelemetryLogger logger;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        logger.Start(Info(), dir.string());
        ASSERT_TRUE(logger.IsLogging());
        logger.PushFrame(NumberedFrame(i));
        logger.Stop();
        names.push_back(logger.FileName());
    }
    // Needed for the next line, as std::unique only finds equal neighbours.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    std::set<double> seen;  // every session's frame is still in some file
    for (const auto& n : names) {
        DecodedLog d = Decode(ReadBinaryFile(n));
        ASSERT_EQ(d.frames.size(), 1u) << n;
        seen.insert(double(d.frames[0].Time));
    }
    EXPECT_EQ(seen.size(), 4u);
}

// The number goes in front of the extension and starts at 2. With x.bin and x_2.bin present the
// answer is x_3.bin, and a free name comes back unchanged.
TEST(TelemetryLogName, TakenNamesGetANumberedSuffix) {
    const fs::path dir = fs::temp_directory_path() / ("rimtor_tlname_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string base = (dir / "rimtor_log_x.bin").string();
    EXPECT_EQ(UnusedLogName(base), base);
    std::ofstream(base) << "a";
    EXPECT_EQ(UnusedLogName(base), (dir / "rimtor_log_x_2.bin").string());
    std::ofstream(dir / "rimtor_log_x_2.bin") << "b";
    EXPECT_EQ(UnusedLogName(base), (dir / "rimtor_log_x_3.bin").string());
    fs::remove_all(dir);
}

TEST_F(TelemetryLoggerTest, StartRightAfterAStopOnAnotherThread) {
    // The user interface's "STOP LOG" may still be draining the writer when the force loop
    // starts the next log: the new log must wait for it, not take over the old stream or thread.
    TelemetryLogger logger;
    std::atomic<bool> run{true};
    // Pushes without pause through every stop and start, so frames also arrive while a log is
    // closing or opening.
    std::thread producer([&] {
        int i = 0;
        while (run) logger.PushFrame(NumberedFrame(i++ % 1000));
    });
    std::vector<std::string> names;
    logger.Start(Info(), (dir / "0").string());
    for (int k = 1; k <= 5; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The name has to be fetched before the stop, because the next Start replaces it.
        names.push_back(logger.FileName());
        std::thread stopper([&] { logger.Stop(); });
        while (logger.IsLogging()) std::this_thread::yield();
        // IsLogging turns false before Stop has returned, so this Start can run while the other
        // thread is still inside Stop. The join comes afterwards to keep that overlap possible.
        logger.Start(Info(), (dir / std::to_string(k)).string());
        stopper.join();
        EXPECT_TRUE(logger.IsLogging()) << "start " << k;
    }
    run = false;
    // The producer must be gone before the last Stop, so that nothing competes with the final
    // comparison of file and FrameCount.
    producer.join();
    logger.Stop();
    names.push_back(logger.FileName());
    for (const auto& n : names) EXPECT_TRUE(Decode(ReadBinaryFile(n)).clean) << n;
    EXPECT_EQ(Decode(ReadBinaryFile(names.back())).frames.size(), logger.FrameCount());
}

// The first size excludes the 8-byte head itself, and the second is 3 * 535 = 1605. Encoding zero
// frames returns false and also empties the output, which here still held the previous block.
TEST(TelemetryBlock, HeaderSizesAndRoundTrip) {
    std::vector<TelemetryFrame> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(NumberedFrame(i));
    std::vector<char> out;
    ASSERT_TRUE(EncodeTelemetryBlock(frames.data(), frames.size(), out));
    const std::string s(out.begin(), out.end());
    EXPECT_EQ(U32(s, 0), out.size() - 8);
    EXPECT_EQ(U32(s, 4), 3u * 535u);
    std::vector<TelemetryFrame> back(3);
    ASSERT_EQ(LZ4_decompress_safe(s.data() + 8, reinterpret_cast<char*>(back.data()), int(U32(s, 0)), int(U32(s, 4))),
              int(3 * 535));
    EXPECT_EQ(std::memcmp(back.data(), frames.data(), 3 * 535), 0);
    EXPECT_FALSE(EncodeTelemetryBlock(frames.data(), 0, out));
    EXPECT_TRUE(out.empty());
}

// The force loop's way: requests that return at once, frames pushed before the writer has opened
// the file, and a stop and a start on the same tick (a change of session), which the writer may
// see as one request. Each run's frames land in its own file, none in the other's.
TEST_F(TelemetryLoggerTest, RequestsFromTheLoopKeepEachRunsFramesInItsOwnFile) {
    TelemetryLogger logger;
    // One record serves all 40 starts, so the runs share directory and session texts, and their
    // names have to be told apart by the logger.
    const LogStartRecord start = LogStartRecord::From(Info(), dir.string());
    std::vector<std::string> names;
    for (int round = 0; round < 20; ++round) {
        logger.RequestStart(start);
        EXPECT_TRUE(logger.IsLogging());
        // Round 2 sends frames 20 to 22 in its first run and 23 and 24 in its second. The last
        // digit of a frame therefore tells which run it belongs to.
        for (int i = 0; i < 3; ++i) logger.PushFrame(NumberedFrame(round * 10 + i));
        logger.RequestStop();
        EXPECT_FALSE(logger.IsLogging());
        logger.PushFrame(NumberedFrame(999));  // after the stop: belongs to no run
        logger.RequestStart(start);
        for (int i = 3; i < 5; ++i) logger.PushFrame(NumberedFrame(round * 10 + i));
        logger.RequestStop();
        // Only the second run's name can be collected here, so the first run's file is found
        // through the directory listing below.
        logger.WaitForWriter();
        names.push_back(logger.FileName());
    }
    // Every pair of runs: the first three frames in one file, the next two in another.
    size_t files = 0;
    std::multiset<int> seen;
    for (const auto& entry : fs::directory_iterator(dir)) {
        ++files;
        const DecodedLog d = Decode(ReadBinaryFile(entry.path().string()));
        ASSERT_TRUE(d.clean) << entry.path();
        ASSERT_FALSE(d.frames.empty()) << entry.path();
        // Recovers the frame number from its time: 100.0325 gives 13. Rounding is needed because
        // the division is not exact in floating point.
        const int first = static_cast<int>(std::lround((d.frames[0].Time - 100.0) / 0.0025));
        const size_t expected = first % 10 == 0 ? 3u : 2u;
        ASSERT_EQ(d.frames.size(), expected) << entry.path();
        for (size_t i = 0; i < d.frames.size(); ++i) {
            const int n = static_cast<int>(std::lround((d.frames[i].Time - 100.0) / 0.0025));
            EXPECT_EQ(n, first + static_cast<int>(i)) << entry.path();
            seen.insert(n);
        }
    }
    // 20 rounds with two runs each make 40 files, and 20 * 5 frames make 100. The multiset keeps
    // duplicates, so a frame written twice would raise the count.
    EXPECT_EQ(files, 40u);
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.count(999), 0u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

// A file that cannot be opened ends the run by itself; the loop learns why and which file without
// a lock, and a frame pushed meanwhile goes nowhere.
TEST_F(TelemetryLoggerTest, ARequestedRunWhoseFileCannotBeOpenedEndsByItself) {
    fs::create_directories(dir);
    std::ofstream(dir / "plainfile") << "x";
    TelemetryLogger logger;
    logger.RequestStart(LogStartRecord::From(Info(), (dir / "plainfile" / "logs").string()));
    logger.PushFrame(NumberedFrame(1));
    logger.WaitForWriter();
    EXPECT_FALSE(logger.IsLogging());
    EXPECT_EQ(logger.LastEnd(), TelemetryLogger::EndKind::OpenFailed);
    const fs::path ended = logger.LastEndFileName();
    // The path that was tried stays available after the failure, so the user can be told which
    // file it was.
    EXPECT_EQ(ended.parent_path(), dir / "plainfile" / "logs");
    EXPECT_EQ(ended.filename().string().rfind("rimtor_log_", 0), 0u) << ended;
    EXPECT_TRUE(logger.Failure().empty());  // no write failed
    // The next start clears what the last end said.
    logger.RequestStart(LogStartRecord::From(Info(), dir.string()));
    // Checked without waiting for the writer: the request itself already clears the old result.
    EXPECT_EQ(logger.LastEnd(), TelemetryLogger::EndKind::None);
    logger.Stop();
}
