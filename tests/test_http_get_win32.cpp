// WinINet under the REST provider, against a stand-in server on the loopback interface: fresh
// answers every time, bodies longer than one read, the client's name, and the failures.
#include "game/HttpGet.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers each connection with the next body of its list (the last one repeats), or holds the
// connection silent when `silent` is set.
class StandInServer {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. Listening starts before the thread does, so a client can connect as soon as the
    // constructor returns; the connection waits in the backlog until accept.
    explicit StandInServer(std::vector<std::string> bodies, bool silent = false)
        : m_bodies(std::move(bodies)), m_silent(silent) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        int len = sizeof(addr);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: the flag is set first, then closing the listening socket makes a blocked
    // accept fail, which ends Serve. Only after the join is Winsock released. A silent connection
    // delays the join until its client closes.
    ~StandInServer() {
        m_stop = true;
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    int Port() const { return m_port; }
    // Returns a copy under the lock, because the server thread may be appending.
    std::string Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        for (size_t n = 0; !m_stop; ++n) {
            SOCKET s = accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            std::string request;
            char buf[4096];
            // TCP may deliver the header in pieces, so reading goes on until the blank line that
            // ends it. A GET has no body to read after that.
            while (request.find("\r\n\r\n") == std::string::npos) {
                int got = recv(s, buf, sizeof(buf), 0);
                if (got <= 0) break;
                request.append(buf, static_cast<size_t>(got));
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before the reply goes out, so a client that has its answer will find
                // its request in Requests().
                m_requests += request;
            }
            if (m_silent) {
                // Reads and drops input without replying, until the client closes or an error ends
                // the connection.
                while (!m_stop && recv(s, buf, sizeof(buf), 0) > 0) {
                }
            } else {
                // With two bodies, connections 0 and 1 get their own and every later one gets the
                // second. The list must not be empty, since size() - 1 would wrap.
                const std::string& body = m_bodies[std::min(n, m_bodies.size() - 1)];
                std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nCache-Control: max-age=3600\r\n"
                                    "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                send(s, reply.data(), static_cast<int>(reply.size()), 0);
            }
            shutdown(s, SD_BOTH);
            closesocket(s);
        }
    }

    std::vector<std::string> m_bodies;
    bool m_silent;
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_requests;
    std::thread m_thread;
};

constexpr HttpTimeouts kTimeouts{1000, 2000};

TEST(HttpGetWin32, EveryRequestGetsAFreshWholeBody) {
    std::string big(20000, 'x');
    // The quoted name is exactly 15 characters, so the body keeps its 20000 bytes, well over the
    // 4096 passed to HttpGet.
    big.replace(0, 15, "\"VM_STEER_LOCK\"");
    StandInServer server({big, "{\"second\":true}"});
    HttpGetResult first = HttpGet(server.Port(), "/rest/garage/getPlayerGarageData", 4096, kTimeouts);
    ASSERT_EQ(first.status, HttpGetStatus::Ok);
    EXPECT_EQ(first.body, big) << "a body of several reads arrives whole";
    // The server marks its answers cacheable; the second request must still reach it.
    HttpGetResult second = HttpGet(server.Port(), "/rest/garage/getPlayerGarageData", 4096, kTimeouts);
    ASSERT_EQ(second.status, HttpGetStatus::Ok);
    EXPECT_EQ(second.body, "{\"second\":true}");

    const std::string requests = server.Requests();
    // Searches for a second GET past the first. The match is case-sensitive, so
    // "getPlayerGarageData" in the path does not count.
    EXPECT_NE(requests.find("GET", requests.find("GET") + 1), std::string::npos) << "answered from a cache";
    EXPECT_NE(requests.find("GET /rest/garage/getPlayerGarageData HTTP/1.1"), std::string::npos) << requests;
    EXPECT_NE(requests.find("User-Agent: Rimtor\r\n"), std::string::npos) << requests;
}

TEST(HttpGetWin32, FailuresAreOpenFailedWithAnEmptyBody) {
    int closedPort = 0;
    {
        // Borrows a port and gives it back at the end of the block, which leaves a valid number
        // with no listener.
        StandInServer gone({"x"});
        closedPort = gone.Port();
    }
    // 70000 lies above the highest port, 65535. In a URL the text before an @ is user information,
    // so the last path, joined straight to host and port, would name another host.
    const struct {
        const char* what;
        int port;
        std::string path;
    } cases[] = {
        {"nobody listens", closedPort, "/rest/race/car"},
        {"port out of range", 70000, "/rest/race/car"},
        {"no port", 0, "/rest/race/car"},
        {"not a path", closedPort, "@evil.example/"},
    };
    for (const auto& c : cases) {
        HttpGetResult r = HttpGet(c.port, c.path, 8192, kTimeouts);
        EXPECT_EQ(r.status, HttpGetStatus::OpenFailed) << c.what;
        EXPECT_TRUE(r.body.empty()) << c.what;
    }
}

TEST(HttpGetWin32, ASilentServerEndsTheRequestInsteadOfHangingIt) {
    StandInServer server({""}, true);
    // The server accepts the connection and never answers, so only the client's own limits can end
    // the request; small ones keep the test short.
    HttpGetResult r = HttpGet(server.Port(), "/rest/race/car", 8192, HttpTimeouts{200, 400});
    EXPECT_EQ(r.status, HttpGetStatus::OpenFailed);
}

}  // namespace
