// The pacing between the 1 kHz loop and the wheel, and the table of driver families it is set from.
#include "io/DriverFamily.h"
#include "io/UpdatePacer.h"

#include <gtest/gtest.h>

namespace {

// The test plays the caller: at each simulated millisecond it offers the newest value along with
// the last one sent, and records a send only when Offer returns true. A refused value is not kept
// by the loop; the next tick offers a newer one in its place.
TEST(UpdatePacer, SendsTheNewestAtMostRateTimesASecondAndNeverLosesTheLast) {
    for (int rate : {100, 125, 250, 300, 500, 1000}) {
        SCOPED_TRACE(rate);
        UpdatePacer pacer;
        pacer.SetRate(rate);
        // Near the tick counter's wrap, a new value every millisecond for ten seconds.
        const uint32_t start = 0xFFFFFFFFu - 5000;
        // Outside the offered values 0 to 9999, so the very first offer counts as a change.
        int32_t sent = -999999;
        int sends = 0;
        uint32_t lastSendMs = start;
        uint32_t longestWait = 0;
        for (uint32_t t = 0; t < 10000; ++t) {
            if (pacer.Offer(static_cast<int32_t>(t), sent, start + t)) {
                sent = static_cast<int32_t>(t);
                ++sends;
                // Unsigned subtraction wraps, so lastSendMs - start stays the send's offset after
                // the counter passes zero at t = 5001.
                longestWait = std::max(longestWait, t - (lastSendMs - start));
                lastSendMs = start + t;
            }
        }
        // At 300 a second the period is 3.33 ms: a fixed spacing of 3 ms would give 3334 sends and
        // one of 4 ms 2500, both outside 2999 to 3001, so the fraction must carry over.
        EXPECT_GE(sends, rate * 10 - 1);
        EXPECT_LE(sends, rate * 10 + 1);
        EXPECT_LE(longestWait, static_cast<uint32_t>((1000 + rate - 1) / rate)) << "one period at most";

        // The value stops changing: it still goes out within one period, once.
        const int32_t last = 777777;
        int waited = 0;
        for (uint32_t t = 10000; sent != last && t < 10100; ++t, ++waited)
            if (pacer.Offer(last, sent, start + t)) sent = last;
        EXPECT_EQ(sent, last);
        // waited also counts the accepted offer, hence the 1 on top of the rounded-up period: 4 +
        // 1 at 300 a second.
        EXPECT_LE(waited, (1000 + rate - 1) / rate + 1);
        EXPECT_FALSE(pacer.Offer(last, sent, start + 20000)) << "an equal value is not sent again";
        // After a rest the first change goes at once.
        EXPECT_TRUE(pacer.Offer(1, sent, start + 20001));
    }
}

// Two rows share the driver name logitech and differ only in module, so the name alone cannot
// settle the family.
TEST(DriverFamily, DriversRatesAndKernels) {
    struct Case {
        const char* driver;
        const char* module;
        DriverFamily family;
        int rate;
    } drivers[] = {
        {"hid-generic", "usbhid", DriverFamily::Pid, 500},
        {"hid-universal-pidff", "hid_universal_pidff", DriverFamily::Pid, 500},
        {"logitech-hidpp-device", "hid_logitech_hidpp", DriverFamily::LogitechHidpp, 250},
        {"logitech", "hid_logitech", DriverFamily::LogitechLg4ff, 0},
        {"logitech", "hid_logitech_new", DriverFamily::LogitechNew, 500},
        {"fanatec", "hid_fanatec", DriverFamily::Fanatec, 500},
        {"tmff2", "hid_tmff_new", DriverFamily::Thrustmaster, 125},
        {"simagic", "hid_simagic", DriverFamily::Simagic, 500},
        {"", "", DriverFamily::Other, 500},
    };
    for (const Case& c : drivers) {
        EXPECT_EQ(FamilyOfDriver(c.driver, c.module), c.family) << c.driver << " " << c.module;
        // Looked up by the expected family, so a wrong mapping above does not fail here a second
        // time.
        EXPECT_EQ(TraitsOf(c.family).updateRateHz, c.rate) << c.driver;
    }
    EXPECT_EQ(TraitsOf(DriverFamily::Pid).startAutocenter, 0xFFFF);
    EXPECT_EQ(TraitsOf(DriverFamily::LogitechLg4ff).startAutocenter, 0);
    EXPECT_EQ(TraitsOf(DriverFamily::LogitechHidpp).startAutocenter, 0);

    // The rows sit on both sides of each boundary: 6.12.24, 6.13.12 and 6.14.3 are the first new
    // releases of their series, and 6.15 is new without a patch number. The major number counts
    // first (5.15 is old), and an unreadable release is taken as old.
    struct Kernel {
        const char* release;
        bool old;
    } kernels[] = {{"5.15.0-91-generic", true},
                   {"6.1.0-27-amd64", true},
                   {"6.12.23", true},
                   {"6.12.24-amd64", false},
                   {"6.13.11", true},
                   {"6.13.12", false},
                   {"6.14.2-arch1", true},
                   {"6.14.3", false},
                   {"6.15", false},
                   {"6.15.0-rc1", false},
                   {"7.0.1", false},
                   {"", true},
                   {"garbage", true}};
    for (const Kernel& k : kernels) EXPECT_EQ(PidPlaysNothingForEndless(k.release), k.old) << k.release;

    // The fallback of 250 differs from the configured 300, so the result proves that the line was
    // read.
    EXPECT_EQ(KernelTickHz("# CONFIG_HZ_100 is not set\nCONFIG_HZ_300=y\nCONFIG_HZ=300\n", 250), 300);
    EXPECT_EQ(KernelTickHz("CONFIG_HZ_1000=y\n", 250), 250) << "only CONFIG_HZ= itself";
    EXPECT_EQ(KernelTickHz("", 250), 250);

    EXPECT_EQ(ChooseUpdateRate(0, 250), 250) << "0: by driver";
    EXPECT_EQ(ChooseUpdateRate(700, 250), 700) << "the setting wins";
    // A setting other than 0 is held within 100 to 1000, the range of rates the pacer test runs
    // through.
    EXPECT_EQ(ChooseUpdateRate(20, 250), 100);
    EXPECT_EQ(ChooseUpdateRate(5000, 250), 1000);
}

}  // namespace
