// The wheel output driven at 1 kHz through each Linux driver family of the fake kernel: the wheel
// must get the force at a rate its driver takes, soon, whole and with the right sign, end at zero,
// and be left as the driver had it. Prints the figures of each family.
#include "fakes/FakeInputKernel.h"
#include "io/DirectInputFFB.h"
#include "io/EvdevBackend.h"
#include "logging/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using Model = FakeInputDevice::Model;

namespace {

// The force sequence, by loop millisecond: rest, a ramp whose every step is a new level (so each
// report tells which loop tick asked for it), a long hold (longer than a finite PID effect lasts)
// and a final rest.
constexpr uint32_t kRampStart = 1000, kRampEnd = 4000, kHoldEnd = 38000, kEnd = 40000;
constexpr double kHold = 0.6;

double ForceAt(uint32_t ms) {
    if (ms < kRampStart) return 0.0;
    if (ms < kRampEnd) return -0.8 + 1.6 * (ms - kRampStart) / (kRampEnd - kRampStart);
    if (ms < kHoldEnd) return kHold;
    return 0.0;
}

int16_t LevelOf(double force) { return EvdevLevel(static_cast<int32_t>(force * 10000.0)); }

struct Family {
    const char* name;
    const char* driver;
    Model model;
    int drainPerSecond;
    const char* release;
    bool oldPid;
    int expectedRate;    // updates a second Rimtor should send
    int driverOwnMs;     // the longest the driver itself holds an update (queue wait, tick)
    int autocenterLeft;  // after release
    bool eightBit;
};

// PID: a busy host whose endpoint takes 800 reports a second. HID++: the device drains ~300
// commands a second. lg4ff: a 250 Hz kernel tick.
constexpr Family kFamilies[] = {
    {"PID (usbhid)", "hid-generic", Model::PidQueue, 800, "6.12.30-amd64", false, 500, 2, 0xFFFF, false},
    {"Logitech HID++", "logitech-hidpp-device", Model::CommandQueue, 300, "6.12.30-amd64", false, 250, 4, 0, false},
    {"Logitech lg4ff", "logitech", Model::Memoryless, 0, "6.12.30-amd64", false, 250, 4, 0, true},
    {"old PID (6.1)", "hid-generic", Model::PidQueue, 800, "6.1.0-27-amd64", true, 500, 2, 0xFFFF, false},
};

int Percentile(std::vector<int> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

class DriverFamilies : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("rimtor_families_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Logger::Instance().Init("families.log", dir.string(), false);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Log() {
        std::ifstream in(Logger::Instance().Path());
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
};

TEST_F(DriverFamilies, EachGetsTheForceAtItsRateWholeAndIsLeftAsFound) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        auto kernel = std::make_shared<FakeInputKernel>();
        kernel->release = f.release;
        kernel->files["/boot/config-" + std::string(f.release)] = "CONFIG_HZ_250=y\nCONFIG_HZ=250\n";
        FakeInputDevice d;
        d.name = f.name;
        d.driver = f.driver;
        d.model = f.model;
        d.drainPerSecond = f.drainPerSecond;
        d.tickMs = 4;
        d.zeroLengthPlaysNothing = f.oldPid;
        auto dev = kernel->Plug("/dev/input/event5", d);

        ManualTickClock clock(0);
        DirectInputFFB ffb([k = kernel] { return std::make_unique<EvdevBackend>(k); }, clock);
        ASSERT_TRUE(ffb.Init(nullptr));
        ASSERT_TRUE(ffb.SelectDevice(ffb.EnumerateDevices().at(0)));
        EXPECT_EQ(ffb.UpdateRate(), f.expectedRate);
        EXPECT_NE(Log().find("[Wheel] " + std::string(f.name) + " (046d:c24f) on " + f.driver + ", kernel " +
                             f.release + ": updates at " + std::to_string(f.expectedRate) + "/s"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(Log().find("Fallback on") != std::string::npos, f.oldPid);

        std::map<int16_t, uint32_t> firstAsked;  // ramp level -> the loop tick that first asked for it
        int sendsInRamp = 0;
        int16_t feltAtHoldEnd = 0;
        for (uint32_t ms = 0; ms < kEnd; ++ms) {
            clock.Set(ms);
            kernel->RunUntil(ms);
            const double force = ForceAt(ms);
            if (ms >= kRampStart && ms < kRampEnd) firstAsked.emplace(LevelOf(force), ms);
            const bool sent = ffb.UpdateForce(force);
            if (sent && ms >= kRampStart && ms < kRampEnd) ++sendsInRamp;
            if (ms == kHoldEnd - 1) feltAtHoldEnd = dev->FeltLevel(ms);
        }
        kernel->RunUntil(kEnd + 100);

        // Rate: what Rimtor sent and what reached the device during the ramp.
        const double rampSeconds = (kRampEnd - kRampStart) / 1000.0;
        const double sentPerSecond = sendsInRamp / rampSeconds;
        int reportsInRamp = 0;
        bool signsRight = true;
        std::vector<std::pair<uint32_t, uint32_t>> arrivals;  // (loop tick asked, device got it)
        for (const FakeInputDevice::Report& r : dev->reports) {
            if (r.atMs >= kRampStart && r.atMs < kRampEnd) ++reportsInRamp;
            if ((r.level > 0 && r.deviceLevel < 0) || (r.level < 0 && r.deviceLevel > 0)) signsRight = false;
            auto asked = firstAsked.find(r.level);
            if (asked != firstAsked.end() && r.atMs >= kRampStart && r.atMs < kRampEnd + 100)
                arrivals.emplace_back(asked->second, r.atMs);
        }
        // Delay of each loop tick: until the device has its value or a newer one (pacing skips
        // values on purpose; what counts is how old the force at the wheel is).
        std::vector<int> delays;
        size_t next = 0;
        for (uint32_t t = kRampStart; t < kRampEnd - 50; ++t) {
            while (next < arrivals.size() && arrivals[next].first < t) ++next;
            if (next == arrivals.size()) break;
            delays.push_back(static_cast<int>(arrivals[next].second - t));
        }
        const int p50 = Percentile(delays, 0.5), p99 = Percentile(delays, 0.99);
        const int worst = delays.empty() ? -1 : *std::max_element(delays.begin(), delays.end());
        std::printf(
            "[families] %-16s rate %4d/s: sent %6.1f updates/s, device %6.1f reports/s, delay p50 %d ms "
            "p99 %d ms max %d ms, dropped %d\n",
            f.name, f.expectedRate, sentPerSecond, reportsInRamp / rampSeconds, p50, p99, worst, dev->droppedReports);

        EXPECT_LE(sentPerSecond, f.expectedRate + 1);
        EXPECT_GE(sentPerSecond, f.expectedRate * 0.95) << "the budget is used, not wasted";
        // One pacing period, the driver's own wait and the millisecond the clock rounds to.
        const int bound = (1000 + f.expectedRate - 1) / f.expectedRate + f.driverOwnMs + 1;
        EXPECT_GE(delays.size(), static_cast<size_t>(kRampEnd - kRampStart - 60));
        EXPECT_LE(worst, bound);
        EXPECT_EQ(dev->droppedReports, 0) << "output queue full";
        EXPECT_TRUE(signsRight);

        // Level and sign at the device during the hold; the old PID driver still plays it after
        // more than a finite effect's length, because it is restarted in time.
        EXPECT_EQ(feltAtHoldEnd, LevelOf(kHold));
        const FakeInputDevice::Report& last = dev->reports.back();
        EXPECT_EQ(last.level, 0) << "the final zero reached the device";
        EXPECT_EQ(last.deviceLevel, 0);
        if (f.eightBit) {
            auto held = std::find_if(dev->reports.rbegin(), dev->reports.rend(),
                                     [](const FakeInputDevice::Report& r) { return r.level != 0; });
            ASSERT_NE(held, dev->reports.rend());
            EXPECT_EQ(held->deviceLevel, LevelOf(kHold) >> 8) << "the 8-bit level of the hold, positive";
        }
        EXPECT_EQ(dev->FeltLevel(kEnd), 0);

        ffb.ReleaseDevice();
        EXPECT_EQ(dev->gain, -1) << "the wheel's gain was never written";
        EXPECT_EQ(dev->autocenter, f.autocenterLeft) << "autocenter as the driver starts the wheel";
    }
}

}  // namespace
