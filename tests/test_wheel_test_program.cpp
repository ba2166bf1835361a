// `rimtor --test-wheel`, the real program: the push on the virtual wheel's trace, the sentence on
// stderr, and the refusals with their exit code (no wheel; a simulated game being driven).
#include "SimProcess.h"
#include "core/WheelTestCommand.h"
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"
#include "support/TempCwd.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kVirtualWheelGuid = "{52494D54-5649-5254-5748-45454C000001}";
// Spelled out here, so a changed sentence in the program fails the first test. The refusal test
// checks that it is absent, which means something only while the first test finds it.
constexpr const char* kDoneText =
    "The rim should have turned right, then left. If it went the other way, switch Invert FFB Signal.";

struct Outcome {
    // Stays -1 when the child cannot be started, so that case never passes for exit code 0.
    int exitCode = -1;
    std::string output;           // stdout and stderr together
    std::vector<int> magnitudes;  // the wheel trace, in order
};

// Runs `rimtor --test-wheel` in `dir` with `config` as its config.ini; game objects of its own.
Outcome RunWheelTest(const TempCwd& dir, const std::string& config, const std::string& suffix) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(dir.Dir() / "config.ini") << config;
    ChildProcess p;
    Outcome o;
    const std::string out = (dir.Dir() / "out.txt").string();
    if (!p.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor", "--test-wheel", "--no-realtime", "--game-name-suffix",
                  suffix, "--wheel-trace", "wheel.trace"},
                 dir.Dir().string(), out))
        return o;
    // Waits about 30 s at most (3000 looks of 10 ms). SIGKILL cannot be caught, so a program that
    // hangs does not hang the test as well.
    for (int i = 0; i < 3000 && !p.Exited(); ++i) usleep(10000);
    p.Stop(SIGKILL, 0);
    o.exitCode = p.ExitCode();
    o.output = ReadTextFile(out);
    std::ifstream trace(dir.Dir() / "wheel.trace");
    // The time stamp is read only to step over it; the order of the lines is enough. A missing
    // trace leaves magnitudes empty.
    long long ns = 0;
    int magnitude = 0;
    while (trace >> ns >> magnitude) o.magnitudes.push_back(magnitude);
    return o;
}

// The process id keeps the names of the game objects apart from those of another test run or a
// real game on the same machine.
const std::string kSuffix = "_wtest_prog_" + std::to_string(::getpid());

}  // namespace

TEST(WheelTestProgram, PushesTheRememberedWheelRightThenLeftAndSaysSo) {
    TempCwd dir("rimtor_wheeltest_");
    // With the inversion off, the push to the right is positive in the trace. No strength is set,
    // so the peaks below are the default's: 0.2 of 10000 is 2000.
    const std::string config = std::string("last_device_guid=") + kVirtualWheelGuid + "\ninvert_force=0\n";
    const Outcome o = RunWheelTest(dir, config, kSuffix);
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(o.output.find(kDoneText), std::string::npos) << o.output;
    // minmax_element gives the first of equal minima but the last of equal maxima, so the order
    // check below demands that the whole right peak is over before the left one begins. On an
    // empty trace both are end iterators, which is why the emptiness check comes before they are
    // dereferenced.
    const auto [lo, hi] = std::minmax_element(o.magnitudes.begin(), o.magnitudes.end());
    ASSERT_FALSE(o.magnitudes.empty());
    EXPECT_NEAR(*hi, 2000, 2) << "20 % of full scale by default";
    EXPECT_NEAR(*lo, -2000, 2);
    EXPECT_LT(hi - o.magnitudes.begin(), lo - o.magnitudes.begin()) << "right first";
    EXPECT_EQ(o.magnitudes.back(), 0) << "at rest when the program ends";
    EXPECT_EQ(ReadTextFile(dir.Dir() / "config.ini"), config) << "a test changes nothing in config.ini";
}

TEST(WheelTestProgram, RefusedWithoutAWheelAndWhileTheCarIsDriven) {
    {
        TempCwd dir("rimtor_wheeltest_nowheel_");
        const Outcome o = RunWheelTest(dir, "invert_force=0\n", kSuffix);
        EXPECT_EQ(o.exitCode, kExitWheelTestRefused) << o.output;
        EXPECT_NE(o.output.find("wheel test refused: no wheel to test"), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find(kDoneText), std::string::npos) << o.output;
    }
    // A game with the player on track for the whole run.
    const std::string suffix = kSuffix + "_sim";
    ChildProcess sim;
    ASSERT_TRUE(sim.Start({std::string(RIMTOR_BINARY_DIR) + "/rimtor-sim", "--phase", "0.1", "--duration", "30",
                           "--quiet", "--name-suffix", suffix}));
    const std::string dataName = std::string(kSharedMemoryName) + suffix;
    // The simulator creates its mapping some time after it is started, so the test looks for it
    // for up to about 2 s.
    for (int i = 0; i < 200 && !NamedMapping::Exists(dataName); ++i) usleep(10000);
    ASSERT_TRUE(NamedMapping::Exists(dataName));
    usleep(1000000);  // past the menus (0.3 s) into the drive
    TempCwd dir("rimtor_wheeltest_driving_");
    // A wheel is configured this time and the suffix is the simulator's, so the program finds that
    // game and driving is the reason left for refusing.
    const Outcome o = RunWheelTest(dir, std::string("last_device_guid=") + kVirtualWheelGuid + "\n", suffix);
    sim.Stop(SIGTERM, 3000);
    EXPECT_EQ(o.exitCode, kExitWheelTestRefused) << o.output;
    EXPECT_NE(o.output.find("wheel test refused: you are driving"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find(kDoneText), std::string::npos) << o.output;
}
