/*
 * Checks how car manufacturer and steering lock are taken from a REST answer, in two layers. The
 * RestApiParse tests call the static parsers directly on literal, huge and random bodies, with no
 * network or log. The RestApiTest tests send real requests to a loopback TestRestServer and share
 * a fixture that gives each test its own log file. A request returns before its answer is in, so
 * those tests wait for the provider to become idle before they read a result or the log. Log lines
 * are matched by their exact text, so rewording a message in the provider breaks tests here.
 */
#include "game/RestApiProvider.h"

#include "logging/Logger.h"
#include "support/TestRestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Car B stands first, so a parser that simply took the first manufacturer would answer Toyota for
// Car A. The team field keeps Car A's desc and manufacturer from being neighbours.
const std::string kCarBody = R"({"entries":[{"desc":"Car B #7","manufacturer":"Toyota"},)"
                             R"({"desc":"Car A","team":"Blue","manufacturer":"Ferrari"}]})";

// The padding goes in front of the lock key, so a large value moves the key deep into the body.
// The numeric value 12 is a decoy: the lock has to come from stringValue. lockValue is inserted
// unescaped, so it must hold no quote or backslash.
std::string GarageBody(const std::string& lockValue, std::size_t padding = 0) {
    return "{\"settings\":{\"pad\":\"" + std::string(padding, 'p') +
           "\",\"VM_STEER_LOCK\":{\"key\":\"VM_STEER_LOCK\",\"stringValue\":\"" + lockValue + "\",\"value\":12}}}";
}

// Returns false after 5 s instead of hanging the test run, so callers wrap it in ASSERT_TRUE. Idle
// only means that no request is running; a failed request ends idle too, with the old values still
// in place.
bool WaitIdle(const RestApiProvider& rest) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (rest.Busy()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// TearDown runs after the test body has returned, so a provider local to the test is already
// destroyed, and its last request finished, before the log is closed and the directory deleted.
class RestApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from deleting each other's
        // directory in TearDown.
        dir = fs::temp_directory_path() / ("rimtor_rest_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        logName = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log";
        Logger::Instance().Init(logName, dir.string(), false);
    }
    void TearDown() override {
        Logger::Instance().Close();  // Windows removes no file that is still open
        fs::remove_all(dir);
    }
    // Reads the file from disk while the logger still has it open, so it sees what has been
    // written out up to this call. Tests call it after the requests have ended.
    std::string Log() {
        std::ifstream in(dir / logName);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    std::string logName;
};

}  // namespace

// The expected order is an exact desc first, then a desc that contains the name or is contained in
// it. The manufacturer comes from the object holding that desc or from one around it, and
// "Unknown" stands for every failure.
TEST(RestApiParse, ManufacturerCases) {
    // Wide enough that a search limited to a short distance from the desc would miss the car's own
    // manufacturer.
    const std::string gap(2000, ' ');
    struct Case {
        const char* what;
        std::string body;
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"exact entry among several", kCarBody, "Car A", "Ferrari"},
        {"exact entry, first of several", kCarBody, "Car B #7", "Toyota"},
        {"entry name contains the desc", R"({"desc":"Car A","manufacturer":"Ferrari"})", "Car A #12", "Ferrari"},
        {"desc contains the entry name, spaced JSON", R"({"desc": "Team Car A #12 LMH", "manufacturer" : "Ferrari"})",
         "Car A", "Ferrari"},
        // The car's own entry, however far from its name, never a neighbour's.
        {"own entry far after the name, another car's before",
         R"([{"desc":"Car B","manufacturer":"Y"},{"desc":"Car A")" + gap + R"(,"manufacturer":"X"}])", "Car A", "X"},
        {"own entry before the name", R"([{"desc":"Car B","manufacturer":"Y"},{"manufacturer":"X","desc":"Car A"}])",
         "Car A", "X"},
        {"no entry of its own, the next car has one",
         R"([{"desc":"Car A","team":"Blue"},{"desc":"Car B","manufacturer":"Y"}])", "Car A", "Unknown"},
        {"the entry of the object around the car", R"({"manufacturer":"Z","car":{"desc":"Car A"}})", "Car A", "Z"},
        // The exact name first, wherever it stands and however the answer is spaced.
        {"a name that starts another's, spaced JSON",
         "[\n  {\"desc\": \"Car #50\", \"manufacturer\": \"Y\"},\n  {\"desc\": \"Car #5\", \"manufacturer\": \"X\"}\n]",
         "Car #5", "X"},
        {"escapes decoded", R"([{"desc":"Car \"A\" \u00e9","manufacturer":"Caf\u00e9 \ud83c\udfce"}])",
         "Car \"A\" \xC3\xA9", "Caf\xC3\xA9 \xF0\x9F\x8F\x8E"},
        {"desc and manufacturer only as values", R"(["desc","manufacturer",{"k":"desc"}])", "desc", "Unknown"},
        {"empty entry name takes the first desc", kCarBody, "", "Toyota"},
        {"no matching desc", kCarBody, "Car C", "Unknown"},
        {"no desc at all", R"({"manufacturer":"Ferrari"})", "Car A", "Unknown"},
        {"empty body", "", "Car A", "Unknown"},
        {"key at the very end", R"({"desc":"Car A","manufacturer")", "Car A", "Unknown"},
        {"colon at the very end", R"({"desc":"Car A","manufacturer":)", "Car A", "Unknown"},
        {"unclosed value", R"({"desc":"Car A","manufacturer":"Ferr)", "Car A", "Unknown"},
        {"unclosed desc value", R"([{"manufacturer":"Y"},{"desc":"Car A)", "Car A", "Unknown"},
        {"cut off after the car's entry", R"([{"desc":"Car A","manufacturer":"X","team":)", "Car A", "X"},
        {"a word before the answer", R"(HTTP {"desc":"Car A","manufacturer":"X"})", "Car A", "X"},
        {"broken structure before the car", R"({"a":}{"desc":"Car A","manufacturer":"X"})", "Car A", "Unknown"},
        {"nested beyond the depth limit", std::string(300, '[') + R"({"desc":"Car A","manufacturer":"X"})", "Car A",
         "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RestApiProvider::ParseManufacturer(c.body, c.name), c.expected) << c.what;
    }
}

// The lock is the first number inside stringValue, and 0 means no usable answer. The upper limit
// is inclusive: 3600 passes and 3601 gives 0. An exponent counts only when it has digits, so
// "5.4e2" is 540 and "540e deg" is 540 as well.
TEST(RestApiParse, SteerLockCases) {
    struct Case {
        const char* what;
        std::string body;
        float expected;
    };
    // Ends just inside the opening quote of the value, so key + "540" is an unclosed string. It
    // must give 0, because a cut-off number may be missing digits.
    const std::string key = R"("VM_STEER_LOCK":{"stringValue":")";
    // Two cases probe the 512-character window after the key. With 520 filler characters
    // stringValue itself lies outside it. With 470 the value opens about 490 characters on, but
    // its closing quote comes near 593, so the value is refused rather than read in part.
    const std::vector<Case> cases = {
        {"number with unit", GarageBody("540 deg"), 540.0f},
        {"leading dot", GarageBody("lock .5"), 0.5f},
        {"first number of several", GarageBody("900 (18.0 deg per click)"), 900.0f},
        {"decimal", GarageBody("437.5"), 437.5f},
        {"no number", GarageBody("none"), 0.0f},
        {"empty value", GarageBody(""), 0.0f},
        {"beyond float range", GarageBody(std::string(60, '9')), 0.0f},
        // A number is read whole, exponent included, and a value no wheel has is no answer.
        {"exponent beyond float range", GarageBody("1e39"), 0.0f},
        {"exponent, absurd lock", GarageBody("1e30 deg"), 0.0f},
        {"exponent", GarageBody("5.4e2"), 540.0f},
        {"ten turns", GarageBody("3600"), 3600.0f},
        {"beyond ten turns", GarageBody("3601"), 0.0f},
        {"an incomplete exponent is text", GarageBody("540e deg"), 540.0f},
        {"no lock key", R"({"stringValue":"540"})", 0.0f},
        {"value before the key only", R"({"stringValue":"540","VM_STEER_LOCK":{}})", 0.0f},
        {"value more than 512 characters on",
         R"({"VM_STEER_LOCK":{")" + std::string(520, 'x') + R"(","stringValue":"540"}})", 0.0f},
        {"closing quote beyond the window",
         R"({"VM_STEER_LOCK":{")" + std::string(470, 'x') + R"(","stringValue":"540)" + std::string(100, '0') + "\"}}",
         0.0f},
        {"key at the very end", R"({"VM_STEER_LOCK")", 0.0f},
        {"value key at the very end", R"({"VM_STEER_LOCK":{"stringValue")", 0.0f},
        {"unclosed value", key + "540", 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(RestApiProvider::ParseSteerLock(c.body), c.expected) << c.what;
    }
}

// A quote every 97 characters makes about 43,000 in 4 MiB. A parser that rescanned the rest of the
// body from each of them would take so long that this test would seem to hang.
TEST(RestApiParse, MegabyteBodiesWithKeysAtTheEnd) {
    std::string filler(4 * 1024 * 1024, 'a');
    for (size_t i = 0; i < filler.size(); i += 97) filler[i] = '"';  // many stray quotes
    std::string pad(4 * 1024 * 1024, 'a');
    // The bound i + 1 keeps each backslash paired with its quote. A lone backslash at the end of
    // the pad would escape the quote that closes the string and hide the car behind it.
    for (size_t i = 0; i + 1 < pad.size(); i += 97) pad[i] = '\\', pad[i + 1] = '"';  // many escaped quotes
    std::string car = R"({"pad":")" + pad + R"(","desc":"Car A","manufacturer":"Ferrari"})";
    EXPECT_EQ(RestApiProvider::ParseManufacturer(car, "Car A #12"), "Ferrari");
    // The filler is not valid JSON, yet the lock behind it must be found, whereas broken structure
    // in front of a car gives "Unknown" in the manufacturer cases.
    EXPECT_FLOAT_EQ(RestApiProvider::ParseSteerLock(filler + GarageBody("540 deg")), 540.0f);
    EXPECT_EQ(RestApiProvider::ParseManufacturer(filler, "Car A"), "Unknown");
    EXPECT_FLOAT_EQ(RestApiProvider::ParseSteerLock(filler), 0.0f);
}

// Random bodies built from the fragments the parsers look for, and random bytes: the parsers
// never read out of bounds and only ever return a quoted piece of the body, "Unknown", or a
// finite non-negative lock.
TEST(RestApiParse, RandomBodiesStayInBounds) {
    // The NUL fragment catches code that treats the body as a C string, and the 300 spaces can
    // push a value out of the 512-character window.
    const std::vector<std::string> fragments = {"\"desc\"",
                                                "\"manufacturer\"",
                                                "\"VM_STEER_LOCK\"",
                                                "\"stringValue\"",
                                                "\"",
                                                ":",
                                                ",",
                                                "{",
                                                "}",
                                                "Car A",
                                                "Car",
                                                "540",
                                                ".5",
                                                ".",
                                                "9",
                                                " ",
                                                "deg",
                                                "\\\"",
                                                std::string(1, '\0'),
                                                std::string(300, ' ')};
    // The fixed seed repeats the same bodies on every run with the same standard library, so the i
    // printed by a failure leads back to its body.
    std::mt19937 rng(12345);
    for (int i = 0; i < 4000; ++i) {
        std::string body;
        if (i % 4 == 3) {
            // The bytes are drawn as int because the standard does not allow char types for
            // uniform_int_distribution.
            std::uniform_int_distribution<int> len(0, 700), byte(0, 255);
            for (int n = len(rng); n > 0; --n) body.push_back(static_cast<char>(byte(rng)));
        } else {
            std::uniform_int_distribution<size_t> count(0, 40), pick(0, fragments.size() - 1);
            for (size_t n = count(rng); n > 0; --n) body += fragments[pick(rng)];
        }
        // The name changes with i % 3 and the kind of body with i % 4, so within 12 rounds every
        // name meets both kinds.
        const std::string name = (i % 3 == 0) ? "" : (i % 3 == 1 ? "Car A" : "Car A #12");
        std::string m = RestApiProvider::ParseManufacturer(body, name);
        // Without a backslash in the body the result must appear in it word for word between two
        // quotes.
        if (m != "Unknown" && body.find('\\') == std::string::npos) {  // an escape is decoded
            EXPECT_EQ(m.find('"'), std::string::npos) << i;
            EXPECT_NE(body.find("\"" + m + "\""), std::string::npos) << i;
        }
        float lock = RestApiProvider::ParseSteerLock(body);
        EXPECT_TRUE(std::isfinite(lock) && lock >= 0.0f) << i;
    }
}

TEST_F(RestApiTest, RequestsFetchBothValuesFromTheServer) {
    TestRestServer server;
    server.SetBody(RestApiProvider::kManufacturerPath, kCarBody);
    // Far larger than one read: the whole body must be assembled before parsing.
    server.SetBody(RestApiProvider::kSteerLockPath, GarageBody("540 deg", 200000));
    RestApiProvider rest;
    EXPECT_EQ(rest.Manufacturer(), "Unknown");
    EXPECT_FLOAT_EQ(rest.SteerLockDeg(), 0.0f);

    // No desc equals "Car A #12", so this also takes the partial match through a whole request.
    rest.RequestManufacturer(server.Port(), "Car A #12");
    ASSERT_TRUE(WaitIdle(rest));
    EXPECT_EQ(rest.Manufacturer(), "Ferrari");
    std::string request = server.LastRequest();
    EXPECT_NE(request.find("GET /rest/race/car HTTP/1.1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(server.Port())), std::string::npos);
    EXPECT_NE(request.find("User-Agent: Rimtor\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Cache-Control: no-cache"), std::string::npos) << request;

    rest.RequestSteerLock(server.Port());
    ASSERT_TRUE(WaitIdle(rest));
    EXPECT_FLOAT_EQ(rest.SteerLockDeg(), 540.0f);

    // An answer without a usable lock keeps the one received before.
    server.SetBody(RestApiProvider::kSteerLockPath, GarageBody("none"));
    rest.RequestSteerLock(server.Port());
    ASSERT_TRUE(WaitIdle(rest));
    EXPECT_FLOAT_EQ(rest.SteerLockDeg(), 540.0f);

    rest.ResetManufacturer();
    EXPECT_EQ(rest.Manufacturer(), "Unknown");

    std::string log = Log();
    EXPECT_NE(log.find("RestApiProvider: Full REST API response for car info: " + kCarBody), std::string::npos);
    EXPECT_NE(log.find("RestApiProvider: Identified manufacturer from REST API: Ferrari\n"), std::string::npos);
    EXPECT_NE(log.find("RestApiProvider: Retrieved steering range: 540.0 deg\n"), std::string::npos);
    // Only the "none" answer may log this. The padded body before it must parse, so a second line
    // would mean it was cut short.
    EXPECT_EQ(CountOf(log, "RestApiProvider: Could not parse VM_STEER_LOCK from response\n"), 1);
}

TEST_F(RestApiTest, UnreachableOrEmptyAnswersLeaveResultsUnchanged) {
    TestRestServer server;  // no bodies: 404 with an empty body on both paths
    RestApiProvider rest;
    const int closed = ClosedLoopbackPort();
    // 0 and 70000 are no usable ports, the latter being above the 16-bit limit of 65535. They must
    // fail with the same message as a closed port and still leave the provider idle for the next
    // request.
    for (int port : {closed, 0, 70000}) {
        rest.RequestSteerLock(port);
        ASSERT_TRUE(WaitIdle(rest));
        rest.RequestManufacturer(port, "Car A");
        ASSERT_TRUE(WaitIdle(rest));
    }
    rest.RequestManufacturer(server.Port(), "Car A");
    ASSERT_TRUE(WaitIdle(rest));
    rest.RequestSteerLock(server.Port());
    ASSERT_TRUE(WaitIdle(rest));
    // Shows that the request really reached the server, so the unchanged lock below comes from an
    // empty answer and not from a failed connection.
    EXPECT_EQ(server.Count(RestApiProvider::kSteerLockPath), 1);

    EXPECT_EQ(rest.Manufacturer(), "Unknown");
    EXPECT_FLOAT_EQ(rest.SteerLockDeg(), 0.0f);
    std::string log = Log();
    for (int port : {closed, 0, 70000}) {
        std::string line = "RestApiProvider: Failed to open URL (Port " + std::to_string(port) + ")\n";
        // One line from each of the two requests per port, which makes the total of six below for
        // three ports.
        EXPECT_EQ(CountOf(log, line), 2) << log;
    }
    // Empty bodies end without a message.
    EXPECT_EQ(CountOf(log, "RestApiProvider:"), 6) << log;
}

TEST_F(RestApiTest, SilentServerTimesOutAndExitDoesNotHang) {
    TestRestServer server;
    server.SetSilent(true);
    {
        // The inner block makes the destructor run before the log is read, so the second request's
        // failure line is already there to be counted.
        RestApiProvider rest;
        rest.SetTimeouts({200, 400});
        rest.RequestManufacturer(server.Port(), "Car A");
        ASSERT_TRUE(WaitIdle(rest));
        EXPECT_EQ(rest.Manufacturer(), "Unknown");

        // A request still running at exit: the destructor waits for it, and the time-out ends it.
        rest.RequestSteerLock(server.Port());
        // Waiting until the server has the request makes sure the destructor meets one in
        // progress, not one that has yet to connect.
        ASSERT_TRUE(server.WaitForRequest(RestApiProvider::kSteerLockPath, 1));
        EXPECT_TRUE(rest.Busy());
    }
    std::string line = "RestApiProvider: Failed to open URL (Port " + std::to_string(server.Port()) + ")\n";
    EXPECT_EQ(CountOf(Log(), line), 2);
}

// A car change: the manufacturer request starts first, the steering-lock request of the same
// moment comes while it runs. The lock must still arrive, once, after the manufacturer.
TEST_F(RestApiTest, SteerLockRequestedDuringManufacturerRequestArrivesAfterIt) {
    TestRestServer server;
    server.SetBody(RestApiProvider::kManufacturerPath, kCarBody);
    server.SetBody(RestApiProvider::kSteerLockPath, GarageBody("540 deg"));
    // Must be set before the request. The held answer keeps the provider busy, so the calls below
    // are sure to fall within the run.
    server.Hold(RestApiProvider::kManufacturerPath);
    RestApiProvider rest;

    rest.RequestManufacturer(server.Port(), "Car A");
    ASSERT_TRUE(server.WaitForRequest(RestApiProvider::kManufacturerPath, 1));
    ASSERT_TRUE(rest.Busy());
    rest.RequestSteerLock(server.Port());
    rest.RequestSteerLock(server.Port());                 // remembered once, not queued twice
    rest.RequestManufacturer(server.Port(), "Car B #7");  // dropped
    EXPECT_EQ(rest.Manufacturer(), "Unknown");
    // The lock request waits its turn; it is not sent alongside the held one.
    EXPECT_EQ(server.Count(RestApiProvider::kSteerLockPath), 0);

    server.Release();
    // Waiting for the follow-up request first proves that it was sent without another call; the
    // idle wait then covers its answer.
    ASSERT_TRUE(server.WaitForRequest(RestApiProvider::kSteerLockPath, 1));
    ASSERT_TRUE(WaitIdle(rest));
    EXPECT_FLOAT_EQ(rest.SteerLockDeg(), 540.0f);
    EXPECT_EQ(rest.Manufacturer(), "Ferrari");  // the running request's car
    // Still one after everything has finished, so the request for Car B was really dropped and not
    // sent later.
    EXPECT_EQ(server.Count(RestApiProvider::kManufacturerPath), 1);
    EXPECT_EQ(server.Count(RestApiProvider::kSteerLockPath), 1);

    std::string log = Log();
    size_t identified = log.find("RestApiProvider: Identified manufacturer from REST API: Ferrari");
    size_t retrieved = log.find("RestApiProvider: Retrieved steering range: 540.0 deg");
    // Both lines must exist before their positions are compared: npos is the largest size_t, so a
    // missing lock line would otherwise pass the order check.
    ASSERT_NE(identified, std::string::npos);
    ASSERT_NE(retrieved, std::string::npos);
    EXPECT_LT(identified, retrieved);

    // Idle again: a new request starts at once.
    rest.RequestManufacturer(server.Port(), "Car B #7");
    ASSERT_TRUE(server.WaitForRequest(RestApiProvider::kManufacturerPath, 2));
    ASSERT_TRUE(WaitIdle(rest));
    EXPECT_EQ(rest.Manufacturer(), "Toyota");
}
