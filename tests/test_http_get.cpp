// The HTTP body under the REST provider (libcurl on Linux, WinINet on Windows) against the
// stand-in server: fresh answers although they say they may be cached, bodies longer than one
// read, and requests that cannot go anywhere but the loopback host.
#include "game/HttpGet.h"
#include "support/TestRestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr HttpTimeouts kTimeouts{1000, 2000};
constexpr const char* kPath = "/rest/garage/getPlayerGarageData";

TEST(HttpGet, EveryRequestGetsAFreshWholeBody) {
    std::string big(20000, 'x');
    big.replace(0, 15, "\"VM_STEER_LOCK\"");
    TestRestServer server;
    server.SetBody(kPath, big);
    HttpGetResult first = HttpGet(server.Port(), kPath, 4096, kTimeouts);
    ASSERT_EQ(first.status, HttpGetStatus::Ok);
    EXPECT_EQ(first.body, big) << "a body of several reads arrives whole";

    server.SetBody(kPath, "{\"second\":true}");
    HttpGetResult second = HttpGet(server.Port(), kPath, 4096, kTimeouts);
    ASSERT_EQ(second.status, HttpGetStatus::Ok);
    EXPECT_EQ(second.body, "{\"second\":true}") << "answered from a cache";
    EXPECT_EQ(server.Count(kPath), 2);
}

TEST(HttpGet, FailuresAreOpenFailedWithAnEmptyBody) {
    const int closedPort = ClosedLoopbackPort();
    const struct {
        const char* what;
        int port;
        std::string path;
    } cases[] = {
        {"nobody listens", closedPort, "/rest/race/car"},
        {"port out of range", 70000, "/rest/race/car"},
        {"no port", 0, "/rest/race/car"},
        {"not a path: another host", closedPort, "@evil.example/"},
    };
    for (const auto& c : cases) {
        HttpGetResult r = HttpGet(c.port, c.path, 8192, kTimeouts);
        EXPECT_EQ(r.status, HttpGetStatus::OpenFailed) << c.what;
        EXPECT_TRUE(r.body.empty()) << c.what;
    }
}

}  // namespace
