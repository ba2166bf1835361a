// Write failures of both logs on a full disk, made real with the file-size limit (a write past it
// fails like one on a full file system) and /dev/full; the force loop's answer to a failed log.
#include "core/ProcessSignals.h"
#include "fakes/FakeTelemetrySource.h"
#include "logging/Logger.h"
#include "logging/TelemetryBlock.h"
#include "logging/TelemetryLogger.h"

#include "support/CarRecord.h"
#include "support/LogCapture.h"
#include "support/LoopRig.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMs = 1000000;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Frames that compress poorly, so a few thousand make megabytes.
TelemetryFrame NoisyFrame(uint32_t i) {
    TelemetryFrame f{};
    auto* p = reinterpret_cast<unsigned char*>(&f);
    uint32_t x = i * 2654435761u + 1;
    for (size_t off = 0; off < sizeof(f); ++off) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[off] = static_cast<unsigned char>(x);
    }
    return f;
}

// Complete blocks after the header; stops at the first cut or broken one.
size_t ReadableFrames(const std::string& file) {
    const std::string mark = "[DATA_START]\n";
    size_t pos = file.find(mark);
    if (pos == std::string::npos) return 0;
    pos += mark.size();
    size_t frames = 0;
    while (file.size() - pos >= 8) {
        uint32_t c, u;
        std::memcpy(&c, file.data() + pos, 4);
        std::memcpy(&u, file.data() + pos + 4, 4);
        if (c > file.size() - pos - 8) break;
        std::string out(u, '\0');
        if (LZ4_decompress_safe(file.data() + pos + 8, out.data(), int(c), int(u)) != int(u)) break;
        frames += u / sizeof(TelemetryFrame);
        pos += 8 + c;
    }
    return frames;
}

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lim = m_saved;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { Lift(); }
    void Lift() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

}  // namespace

TEST(LogWriteFailures, TelemetryLogStopsOnAFullDiskSaysWhyOnceAndKeepsWhatWasWritten) {
    const fs::path dir = fs::temp_directory_path() / ("rimtor_fulldisk_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    SessionInfo info;
    info.carBrand = "Brand";
    const size_t headerSize = BuildTelemetryLogHeader(info).size();
    const size_t limit = headerSize + 300 * 1024;

    TelemetryLogger logger;
    testing::internal::CaptureStdout();
    FileSizeLimit fsize(limit);
    logger.Start(info, dir.string());
    ASSERT_TRUE(logger.IsLogging());
    const std::string name = logger.FileName();
    for (uint32_t i = 0; i < 4000 && logger.IsLogging(); ++i) {
        logger.PushFrame(NoisyFrame(i));
        if (i % 200 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 3000 && logger.IsLogging(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(logger.IsLogging());
    logger.PushFrame(NoisyFrame(1));  // after the failure: ignored, no second report
    fsize.Lift();
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(Count(console, "[Telemetry] Telemetry log stopped: writing " + name + " failed ("), 1u) << console;
    EXPECT_NE(logger.Failure().find(name), std::string::npos);
    const std::string file = ReadBinaryFile(name);
    EXPECT_LE(file.size(), limit);
    EXPECT_EQ(logger.BytesWritten(), file.size() - headerSize);  // what reached the file, no more
    EXPECT_GT(ReadableFrames(file), 0u);
    EXPECT_EQ(logger.FileName(), name);

    // A new start (the force loop's, in the next session) logs again, into a file of its own.
    logger.Start(info, dir.string());
    EXPECT_TRUE(logger.IsLogging());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
    EXPECT_TRUE(logger.Failure().empty());
    logger.Stop();
    fs::remove_all(dir);
}

TEST(LogWriteFailures, DebugLogReportsItsFailureOnceOnStderrAndKeepsGoing) {
    Logger& log = Logger::Instance();
    log.Close();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    log.Init("full", "/dev", false);
    ASSERT_TRUE(log.IsOpen());
    log.LogFile("lost line");
    log.Log("console line");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "Writing the debug log /dev/full failed ("), 1u) << err;
    EXPECT_NE(out.find("] [Log] console line"), std::string::npos);
    log.Close();
}

// The force loop's log hits the file-size limit while the player drives: the process lives on
// (the write fails instead of the signal ending it), the loop says once what happened, logging
// stays off for the rest of the session and starts again with the next.
TEST(LogWriteFailures, LoopsLogOnAFullDiskStaysOffForTheSessionAndTheProcessLives) {
    LogCapture log;
    const fs::path dir = fs::temp_directory_path() / ("rimtor_loop_fsize_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    int64_t now = 1000 * kMs;
    FakeTelemetrySource game(now);
    LoopRig rig(game);
    SharedDataBlock& b = game.Block();
    b.mPlayerHasVehicle = 1;
    b.mScoring.mNumVehicles = 1;
    b.mVehicleScoring[0].mIsPlayer = 1;
    b.mVehicleScoring[0].mControl = kControlPlayer;
    std::strcpy(b.mVehicleScoring[0].mVehicleName, "Test GT3 #1");
    rig.PublishSettings(true, dir.string());
    rig.loop.StartCounters(now);
    int tick = 0;
    auto drive = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            now += kMs;
            if (++tick % 10 == 0) {
                VehicleTelemetry& t = b.mVehicleTelemetry[0];
                t = MovingCar(tick / 10 * 4, 40.0);
                // Frames that differ, so the blocks do not shrink to nothing.
                t.mWheel[0].mBrakePressure = (tick * 2654435761u >> 8) * 1e-9;
                game.NewFrame();
            }
            rig.loop.Tick(now);
        }
    };
    game.inRealtime = true;
    drive(100);
    ASSERT_TRUE(rig.telemetry.IsLogging());
    rig.telemetry.WaitForWriter();  // the file is opened by the logger's own thread
    const std::string first = rig.telemetry.FileName();

    {
        FileSizeLimit fsize(fs::file_size(first) + 1000);  // the log's next write does not fit
        signal(SIGXFSZ, SIG_DFL);                          // what a process starts with,
        InstallStopSignalHandlers();                       // and what the program does at its start
        for (int i = 0; i < 3000 && rig.telemetry.IsLogging(); ++i) {
            drive(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the writer's turn
        }
        drive(2000);
    }
    EXPECT_FALSE(rig.telemetry.IsLogging());
    EXPECT_EQ(log.Count("[Telemetry] Telemetry log stopped: writing " + first + " failed ("), 1u) << log.Text();
    EXPECT_EQ(log.Count("[Game] Writing the telemetry log " + first +
                        " failed. Logging stays off until the next session."),
              1u)
        << log.Text();
    EXPECT_EQ(log.Count("Could not open"), 0u) << "the file was open: " << log.Text();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

    // The next session logs again, into a new file.
    game.inRealtime = false;
    drive(100);
    game.inRealtime = true;
    drive(100);
    EXPECT_TRUE(rig.telemetry.IsLogging());
    rig.telemetry.WaitForWriter();
    EXPECT_NE(rig.telemetry.FileName(), first);
    rig.telemetry.Stop();
    fs::remove_all(dir);
}
