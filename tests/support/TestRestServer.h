/*
 * A single background thread accepts a connection, reads its request header, records and counts
 * the path, then answers, waits or stays silent as the test has set. The test's thread and the
 * server's share the bodies, counts and flags under m_mutex. The condition variable works both
 * ways: it tells WaitForRequest about new requests, and wakes a held answer on Release or
 * shutdown. A path without a body gets a 404, so set bodies before the client asks.
 */
#pragma once
// A small HTTP server on 127.0.0.1 that answers the game's REST paths with set bodies.
#include "TestSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

// A one-connection-at-a-time HTTP server on 127.0.0.1 for the REST requests. Its answers say
// they may be cached for an hour: a client must still ask anew every time.
class TestRestServer {
public:
    // port 0: any free port.
    explicit TestRestServer(int port = 0) {
        StartSockets();
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        AllowRebind(m_listen);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        m_listening = ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                      ::listen(m_listen, 8) == 0;
        // With a fixed port a failed bind is left for the caller to see through Listening(); with
        // port 0 it fails the test.
        if (!m_listening && port == 0) ADD_FAILURE() << "test server cannot listen";
        // Reads back the port the system picked when 0 was asked for.
        socklen_t len = sizeof(addr);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, because Serve uses the listening socket at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~TestRestServer() {
        {
            // Set under the lock so that a held answer cannot miss the wake-up between testing
            // m_stop and going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        // Joined before the listening socket closes, since Serve still polls it until it sees
        // m_stop.
        m_thread.join();
        CloseSocket(m_listen);
    }

    int Port() const { return m_port; }
    bool Listening() const { return m_listening; }
    void SetBody(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies[path] = body;
    }
    // Accept and read requests, never answer.
    void SetSilent(bool silent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_silent = silent;
    }
    // Answers on this path wait until Release.
    void Hold(const std::string& path) {
        // One path is held at a time: a second call replaces the first.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = path;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.clear();
        }
        m_cv.notify_all();
    }
    int Count(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[path];
    }
    bool WaitForRequest(const std::string& path, int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts run from the server's start, not from this call, so n = 2 returns at once if two
        // requests already came. False means five seconds passed without enough.
        return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_counts[path] >= n; });
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastRequest;
    }

private:
    bool Stopping() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }

    void Serve() {
        while (!Stopping()) {
            // The short poll keeps accept from blocking, so the loop gets back to checking for a
            // stop and the destructor's join can finish.
            if (PollReadable(m_listen, 20) <= 0) continue;
            TestSocket fd = ::accept(m_listen, nullptr, nullptr);
            if (fd == kNoSocket) continue;
            Handle(fd);
            CloseSocket(fd);
        }
    }

    void Handle(TestSocket fd) {
        std::string request;
        // The header may arrive in pieces; reading ends once the blank line is in, without waiting
        // for a request body.
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (Stopping()) return;
            if (PollReadable(fd, 20) <= 0) continue;
            char buf[1024];
            const int n = static_cast<int>(::recv(fd, buf, sizeof(buf), 0));
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string path;
        // The second read overwrites the method: "GET /a HTTP/1.1" leaves "/a". A query string
        // stays part of the path.
        std::istringstream(request) >> path >> path;

        std::unique_lock<std::mutex> lock(m_mutex);
        m_lastRequest = request;
        ++m_counts[path];
        // Signalled before the answer, so a test can wait for a request whose answer is still
        // held.
        m_cv.notify_all();
        // Read once per request: turning silence off later does not free this connection, and
        // others wait behind it.
        if (m_silent) {
            // Stay silent until the client gives up (closes) or the test ends.
            lock.unlock();
            while (!Stopping()) {
                if (PollReadable(fd, 20) > 0) {
                    char buf[256];
                    if (::recv(fd, buf, sizeof(buf), 0) <= 0) return;
                }
            }
            return;
        }
        m_cv.wait(lock, [&] { return m_stop || m_held != path; });
        // Looked up after the wait, so a body set during a hold is the one sent.
        auto it = m_bodies.find(path);
        std::string body = it == m_bodies.end() ? std::string() : it->second;
        std::string status = it == m_bodies.end() ? "404 Not Found" : "200 OK";
        lock.unlock();

        std::string reply = "HTTP/1.1 " + status +
                            "\r\nContent-Type: application/json\r\nCache-Control: max-age=3600\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        size_t sent = 0;
        // send may take only part of the reply, so the rest is offered again.
        while (sent < reply.size()) {
            const int n = static_cast<int>(
                ::send(fd, reply.data() + sent, static_cast<int>(reply.size() - sent), kSendFlags));
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    TestSocket m_listen = kNoSocket;
    bool m_listening = false;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_silent = false;
    std::string m_held;
    std::map<std::string, std::string> m_bodies;
    std::map<std::string, int> m_counts;
    std::string m_lastRequest;
};
