// What a REST request costs the calling thread (the force loop on a car change), and how long the
// parsers take on a large answer (on the request thread).
#include "game/RestApiProvider.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// A socket that listens but never accepts: connections complete in the backlog and get no
// answer, so a request to it stays running until the socket is closed.
struct SilentListener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentListener() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(fd, 64);
        socklen_t len = sizeof(addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

int ClosedPort() {
    SilentListener l;
    int port = l.port;
    return port;  // closed when l goes out of scope
}

void WaitIdle(const RestApiProvider& rest) {
    while (rest.Busy()) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void BM_RequestWhenIdle(benchmark::State& state) {
    RestApiProvider rest;
    const int port = ClosedPort();
    for (auto _ : state) {
        rest.RequestSteerLock(port);  // joins the finished thread and starts a new one
        state.PauseTiming();
        WaitIdle(rest);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RequestWhenIdle)->Unit(benchmark::kMicrosecond);

void BM_RequestWhileBusy(benchmark::State& state) {
    SilentListener server;
    RestApiProvider rest;
    rest.SetTimeouts({1000, 60000});
    rest.RequestManufacturer(server.port, "Car A");
    while (!rest.Busy()) std::this_thread::yield();
    for (auto _ : state) {
        rest.RequestSteerLock(server.port);              // remembered
        rest.RequestManufacturer(server.port, "Car A");  // dropped
    }
    ::shutdown(server.fd, SHUT_RDWR);
}
BENCHMARK(BM_RequestWhileBusy);

std::string LargeAnswer(const std::string& tail) {
    std::string body = "{\"entries\":[";
    while (body.size() < 256 * 1024) {
        body += R"({"desc":"Other Car #)" + std::to_string(body.size()) +
                R"(","manufacturer":"Other","stringValue":"1"},)";
    }
    return body + tail + "]}";
}

void BM_ParseManufacturer256k(benchmark::State& state) {
    const std::string body = LargeAnswer(R"({"desc":"Car A","manufacturer":"Ferrari"})");
    for (auto _ : state) {
        benchmark::DoNotOptimize(RestApiProvider::ParseManufacturer(body, "Car A #12"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseManufacturer256k)->Unit(benchmark::kMicrosecond);

void BM_ParseSteerLock256k(benchmark::State& state) {
    const std::string body = LargeAnswer(R"({"VM_STEER_LOCK":{"stringValue":"540 deg"}})");
    for (auto _ : state) benchmark::DoNotOptimize(RestApiProvider::ParseSteerLock(body));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseSteerLock256k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
