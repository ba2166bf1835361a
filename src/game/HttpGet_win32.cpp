#include "game/HttpGet.h"

#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <vector>

namespace {

struct InternetHandle {
    HINTERNET h = nullptr;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    ~InternetHandle() {
        if (h) InternetCloseHandle(h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

void SetTimeout(HINTERNET h, DWORD option, long ms) {
    DWORD value = ms > 0 ? static_cast<DWORD>(ms) : 0;
    InternetSetOptionA(h, option, &value, sizeof(value));
}

}  // namespace

HttpGetResult HttpGet(int port, const std::string& path, std::size_t readChunk, const HttpTimeouts& timeouts) {
    HttpGetResult result;
    try {
        // A direct connection: no proxy from the system's settings sits between us and the game.
        InternetHandle session(InternetOpenA("Rimtor", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        if (!session.h) {
            result.status = HttpGetStatus::SessionFailed;
            return result;
        }
        if (port <= 0 || port > 65535 || path.empty() || path[0] != '/') {
            result.status = HttpGetStatus::OpenFailed;
            return result;
        }
        // WinINet waits for ever by default on a server that accepts and never answers. The time-outs
        // are set on each handle: not every WinINet passes the session's on to its requests.
        SetTimeout(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connectMs);
        InternetHandle connection(InternetConnectA(session.h, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr,
                                                   nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection.h) {
            result.status = HttpGetStatus::OpenFailed;
            return result;
        }
        SetTimeout(connection.h, INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connectMs);

        // The host is fixed: nothing from outside decides where the request goes.
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                            INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
        const auto started = std::chrono::steady_clock::now();
        InternetHandle request(
            HttpOpenRequestA(connection.h, "GET", path.c_str(), nullptr, nullptr, nullptr, flags, 0));
        if (!request.h) {
            result.status = HttpGetStatus::OpenFailed;
            return result;
        }
        SetTimeout(request.h, INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connectMs);
        SetTimeout(request.h, INTERNET_OPTION_SEND_TIMEOUT, timeouts.totalMs);
        SetTimeout(request.h, INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.totalMs);
        // Said to every cache on the way as well, as the Linux body does; not every WinINet
        // adds it for INTERNET_FLAG_RELOAD.
        HttpAddRequestHeadersA(request.h, "Cache-Control: no-cache\r\n", static_cast<DWORD>(-1),
                               HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        if (!HttpSendRequestA(request.h, nullptr, 0, nullptr, 0)) {
            result.status = HttpGetStatus::OpenFailed;
            return result;
        }
        result.status = HttpGetStatus::Ok;

        std::vector<char> chunk(readChunk > 0 ? readChunk : 4096);
        for (;;) {
            DWORD got = 0;
            // A failed read after the reply has started ends the body, like a short read.
            if (!InternetReadFile(request.h, chunk.data(), static_cast<DWORD>(chunk.size()), &got) || got == 0) break;
            const size_t room = kHttpMaxBodyBytes - result.body.size();
            result.body.append(chunk.data(), got < room ? got : room);
            if (result.body.size() >= kHttpMaxBodyBytes) break;
            // The receive time-out bounds each read; this bounds the whole body.
            if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(timeouts.totalMs)) break;
        }
        return result;
    } catch (...) {
        // Out of memory while appending, most likely; keep the promise of never throwing.
        result.status = HttpGetStatus::OpenFailed;
        result.body.clear();
        return result;
    }
}
